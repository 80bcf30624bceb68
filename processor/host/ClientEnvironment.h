#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// What the framework calls a host it does not recognise.
inline constexpr const char* unknownHostDescription = "Unknown";

// Where this client runs, as the workspace page and support requests describe it.
struct ClientEnvironment
{
    // The plug-in format's name from the framework's wrapper names ("Standalone", "VST3", ...;
    // empty for a wrapper value outside the table).
    juce::String format;
    // "Standalone" in the standalone program, else the detected host's description; empty when
    // the host is not recognised.
    juce::String daw;
    // The operating system's name and version as the service is told it, with "Mac OSX" read
    // as "macOS".
    juce::String os;
};

// The environment of a processor of the framework's wrapper type (its value, 0 to 8) under a host
// described as the framework describes it ("Unknown" for a host it does not recognise). Builds
// without the audio or GUI modules, so the command parsers' fuzz core can use it. Pure; any
// thread.
ClientEnvironment clientEnvironment (int wrapperType, const juce::String& hostDescription);
} // namespace teqo
