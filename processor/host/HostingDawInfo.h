#pragma once

#include "processor/host/ClientEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace teqo
{
// Names the hosting application and the wrapper for service requests, as the host's
// description followed by the wrapper in parentheses, with no space: "Reaper(VST3)",
// "Unknown(Standalone)". Any thread.
juce::String hostingDawInfo (juce::AudioProcessor::WrapperType wrapper, const juce::String& hostDescription);

// The same for this process: the wrapper that loaded the plug-in and the host it detected.
juce::String hostingDawInfo (juce::AudioProcessor::WrapperType wrapper);

// The environment of this process: the wrapper that loaded it and the host it detected. Any
// thread.
ClientEnvironment clientEnvironment (juce::AudioProcessor::WrapperType wrapper);
} // namespace teqo
