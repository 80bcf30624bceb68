#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The choir part as a new object ("ensemble", "width", "seed", "voices", optional "scale",
// optional "performance", optional "preset", "octaves"), or void when unacceptable. Pure; any
// thread.
juce::var choirSettings (const juce::var& choir);
} // namespace teqo
