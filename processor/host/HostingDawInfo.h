#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace teqo
{
// Names the hosting application and the wrapper for service requests, as the host's
// description followed by the wrapper in parentheses, with no space: "Reaper(VST3)",
// "Unknown(Standalone)". Any thread.
juce::String hostingDawInfo (juce::AudioProcessor::WrapperType wrapper, const juce::String& hostDescription);

// The same for this process: the wrapper that loaded the plug-in and the host it detected.
juce::String hostingDawInfo (juce::AudioProcessor::WrapperType wrapper);

// Where this client runs, as the workspace page and support requests describe it: the wrapper's
// name ("Standalone", "VST3", ...; empty for an unknown wrapper value), the host ("Standalone" in
// the standalone program, else the host's description, empty when the host is not recognised)
// and the operating system as the service is told it.
struct ClientEnvironment
{
    juce::String format;
    juce::String daw;
    juce::String os;
};

// The environment under `wrapper` with the host's description. Any thread.
ClientEnvironment clientEnvironment (juce::AudioProcessor::WrapperType wrapper, const juce::String& hostDescription);

// The same for this process's detected host.
ClientEnvironment clientEnvironment (juce::AudioProcessor::WrapperType wrapper);
} // namespace teqo
