#pragma once

#include "account/BackgroundTasks.h"
#include "tests/support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace teqo::test
{
// True once the shared background pool has no queued or running task.
inline bool backgroundPoolIdle()
{
    auto& state = detail::backgroundTaskState();
    const std::scoped_lock lock (state.lock);
    return state.pool == nullptr || state.pool->getNumJobs() == 0;
}

inline std::uint64_t backgroundTasksQueued()
{
    auto& state = detail::backgroundTaskState();
    const std::scoped_lock lock (state.lock);
    return state.tasksQueued;
}

// Waits until every background request has ended and everything it posted to the message
// thread has run, including the requests those calls started in turn: the pool is idle, and a
// marker posted after that has been delivered (the queue is first in, first out) with the pool
// still idle and no request queued meanwhile. A request that started and ended during the
// marker's round may have posted its call after the marker, so that round settles nothing.
inline bool backgroundWorkSettled (int timeoutMilliseconds = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    for (;;)
    {
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter());

        if (left <= 0 || ! runMessageLoopUntil (backgroundPoolIdle, left))
            return false;

        const auto queued = backgroundTasksQueued();
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { delivered->store (true); });

        if (! runMessageLoopUntil ([delivered] { return delivered->load(); }, juce::jmax (1, (int) (deadline - juce::Time::getMillisecondCounter()))))
            return false;

        if (backgroundPoolIdle() && backgroundTasksQueued() == queued)
            return true;
    }
}
} // namespace teqo::test
