#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The group part ("doubles", "choir" or "harmony") as a new object with its keys in fixed order,
// or void when any rule fails. Pure; any thread.
juce::var groupSettings (const juce::var& group);

// True when the take pricing is a valid "doubles" or "choir" pricing of the kind asked for.
// Pure; any thread.
bool validTakePricing (const juce::var& takePricing, const juce::String& kind);

// Text that is equal for two group parts exactly when they produce the same audio (price keys
// left out, defaults written out). Pure; any thread.
juce::String groupAudioIdentity (const juce::var& group);

// The factor by which the group multiplies the per-second price; 1.0 without a valid group.
// Pure; any thread.
double groupPriceMultiplier (const juce::var& group);
} // namespace teqo
