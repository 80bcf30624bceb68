#pragma once

#include <thread>
#include <utility>

namespace teqo::test
{
// Runs the function on a fresh thread and returns its result: for code that, like the job
// thread, must never run on the message thread (the test's main thread).
template <typename Function>
auto onWorkerThread (Function&& function) -> decltype (function())
{
    decltype (function()) result {};
    std::thread worker ([&] { result = std::forward<Function> (function)(); });
    worker.join();
    return result;
}
} // namespace teqo::test
