#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The clone part of a processing selection as a new object with keys "id", "name", "duration",
// optional "localId", "expires_at", optional "sourceRegister" and optional "transpose" (only
// magnitudes 13..24), or void when the part is unacceptable. Pure; any thread.
juce::var cloneSettings (const juce::var& clone);

// The vocal register profile of a clone reference as a new object ("status", "register",
// "medianHz", "confidence", "voicedFraction", optionally "lowHz" and "highHz"), or void. Pure;
// any thread.
juce::var cloneRegister (const juce::var& profile);
} // namespace teqo
