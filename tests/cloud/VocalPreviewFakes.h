#pragma once

#include "cloud/VocalPreviewJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace teqo::test
{
// The preview the fake service makes, and its address.
inline constexpr const char* vocalPreviewId = "123e4567-e89b-42d3-a456-426614174000";
inline const std::string vocalPreviewPath = std::string ("/v1/vocal-previews/") + vocalPreviewId;

// The preview job's ties for tests: real exchanges with the fake service, but a monotonic clock
// that moves only when the job waits, no processing-device token and no pool draining it.
inline VocalPreviewEnvironment quickVocalPreviewEnvironment (std::atomic<double>& monotonic,
                                                             std::function<void()> afterEachWaitStep = {})
{
    auto ties = VocalPreviewEnvironment::standard();
    ties.monotonicMs = [&monotonic] { return monotonic.load(); };
    ties.sleepMs = [&monotonic, afterEachWaitStep] (int milliseconds)
    {
        monotonic = monotonic + milliseconds;

        if (afterEachWaitStep)
            afterEachWaitStep();
    };
    ties.shouldExit = [] { return false; };
    ties.deviceToken = [] { return juce::String(); };
    return ties;
}

// Sets a key of a JSON object, or removes it for a void value; a test failure when the value
// holds no object.
inline void setKey (const juce::var& object, const juce::Identifier& name, const juce::var& value)
{
    auto* target = object.getDynamicObject();

    if (target == nullptr)
    {
        ADD_FAILURE() << "not an object: " << name.toString();
        return;
    }

    if (value.isVoid())
        target->removeProperty (name);
    else
        target->setProperty (name, value);
}
} // namespace teqo::test
