#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The selection's processing quality name; "standard" when it has none. Pure; any thread.
juce::String processingQuality (const juce::var& selection);

// A quality quote as a new object ("mode", "additional_credits_per_second", "rate_revision"), or
// void when unacceptable. Pure; any thread.
juce::var processingQualityQuote (const juce::var& quote);

// Replaces "quality" and "qualityQuote" of the target with those of the selection; a standard
// quality leaves both keys out. Any thread; the caller owns the target.
void copyProcessingQuality (juce::DynamicObject& target, const juce::var& selection);

// A recorded-vocal price quote as a new object ("credits_per_second", "revision", both 32-bit
// integers), or void when unacceptable. Pure; any thread.
juce::var recordedVocalQuote (const juce::var& quote);
} // namespace teqo
