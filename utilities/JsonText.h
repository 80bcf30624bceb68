#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The text juce::JSON::toString gives for `value` with these options, byte for byte, written
// without a string per character: runs of plain text are copied whole. The workspace state goes
// out this way up to ten times a second, a few hundred kilobytes each time. Numbers other than
// whole ones are still written by the framework, so they read exactly as before. Any thread.
juce::String jsonText (const juce::var& value, const juce::JSON::FormatOptions& options = {});
} // namespace teqo
