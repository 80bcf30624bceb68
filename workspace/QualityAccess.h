#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The service's enhanced-quality offer for the selection's service process, taken from a
// processing-access object; void when nothing is offered. Pure; any thread.
juce::var processingQualityOffer (const juce::var& access, const juce::var& selection);

// Whether the selection's quality may be used on the terms of its quote: "standard" always,
// "hq" only while the offer still matches the quote. Pure; any thread.
bool processingQualityAllowed (const juce::var& access, const juce::var& selection);

// The duration limit in seconds for a run of the selection (-1 none, 0 disabled), given the
// clip's own limit. Pure; any thread.
int processingQualityLimit (const juce::var& access, const juce::var& selection, int clipLimit);

// The user's wording of a duration limit, such as "90 seconds max". Pure; any thread.
juce::String durationLabel (int seconds);
} // namespace teqo
