#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace teqo::test
{
std::string assertionsDuring (const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    const auto output = testing::internal::GetCapturedStderr();
    return output.find ("JUCE Assertion failure") == std::string::npos ? std::string() : output;
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool deliverPostedMessages (int timeoutMilliseconds)
{
    // Messages are delivered in the order they were posted: once this one arrives, so have
    // all before it.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return runMessageLoopUntil ([delivered] { return delivered->load(); }, timeoutMilliseconds);
}

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0
        && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace teqo::test
