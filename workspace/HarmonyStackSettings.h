#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The harmony stack part as a new object ("scale", "parts", "width"), each part holding
// "interval", "takes" and "voice" (void or a part voice with "voice", "model_reference",
// "transpose", "microphone"); void when any rule fails. Pure; any thread.
juce::var harmonyStackSettings (const juce::var& stack);

// Total takes of a normalised (or raw) harmony stack: the sum of its valid parts' takes, 0 when
// the stack is unacceptable. Pure; any thread.
int harmonyStackTakes (const juce::var& stack);
} // namespace teqo
