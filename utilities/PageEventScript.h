#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The script that hands an event with its JSON payload to a page in our web views, in plain
// ASCII: every other character travels as a "\uXXXX" escape. On Linux the framework's pipe to
// the web view's helper process counts characters where it sends UTF-8 bytes, so a single
// non-ASCII character (a voice name, an accented account name) would cut the page off for good.
// Any thread.
juce::String pageEventScript (const juce::String& event, const juce::var& payload);
} // namespace teqo
