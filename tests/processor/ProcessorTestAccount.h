#pragma once

#include "processor/PluginProcessor.h"

#include <mutex>

namespace teqo::test
{
// Signs the processor in as sign-in does: both token copies take the token (empty signs out).
inline void signInProcessor (AudioPluginAudioProcessor& processor, const juce::String& token)
{
    {
        const std::scoped_lock lock (processor.cloudJobLock);
        processor.cloudAccessToken = token;
    }

    processor.accountToken = token;
}
} // namespace teqo::test
