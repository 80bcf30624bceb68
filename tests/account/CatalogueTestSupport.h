#pragma once

#include "account/BackgroundTasks.h"
#include "tests/support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <string>

namespace teqo::test
{
// A JSON value from a test's own text.
inline juce::var parsedJson (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// The one-line JSON text of a value, for comparing whole values.
inline juce::String jsonLine (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// A JSON reply body of exactly `bytes` bytes: an object with an empty "models" list, padded.
inline std::string paddedModelsReply (std::size_t bytes)
{
    const std::string head = R"({"models": [], "pad": ")";
    const std::string tail = R"("})";
    return head + std::string (bytes - head.size() - tail.size(), 'x') + tail;
}

// True once the shared background pool has no queued or running task.
inline bool backgroundPoolIdle()
{
    auto& state = detail::backgroundTaskState();
    const std::lock_guard guard (state.lock);
    return state.pool == nullptr || state.pool->getNumJobs() == 0;
}

// Waits until every background request has ended and everything it posted to the message
// thread has run: the pool is idle, and a marker posted after that has been delivered (the
// queue is first in, first out) with the pool still idle.
inline bool backgroundWorkSettled (int timeoutMilliseconds = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    for (;;)
    {
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter());

        if (left <= 0 || ! runMessageLoopUntil (backgroundPoolIdle, left))
            return false;

        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { delivered->store (true); });

        if (! runMessageLoopUntil ([delivered] { return delivered->load(); }, juce::jmax (1, (int) (deadline - juce::Time::getMillisecondCounter()))))
            return false;

        if (backgroundPoolIdle())
            return true;
    }
}
} // namespace teqo::test
