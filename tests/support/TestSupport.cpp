#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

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

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0
        && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace teqo::test
