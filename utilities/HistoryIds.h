#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The job ids of a saved id list: string entries only, non-empty, at most 128 characters, without
// CR or LF, no repeats, at most the first 100; anything else gives an empty array. Pure; any thread.
juce::var historyIds (const juce::var& value);
} // namespace teqo
