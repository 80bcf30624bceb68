#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// How many takes the clone sings for the group and harmony stack; 0 when the recipe cannot be
// priced as a clone recipe. Pure; any thread.
int cloneTakeCount (const juce::var& group, const juce::var& harmonyStack);

// Credits per second of a clone recipe under the current base rate and stack quotes, or -1 when
// the quotes no longer cover it (the user must then review the new price). Pure; any thread.
int cloneRecipeRate (int baseRate, const juce::var& stackQuotes, const juce::var& group, const juce::var& harmonyStack);

// The recorded-vocal quote that the policy announces for the selection's "enhance" or
// "clean_only" mode, normalised; void when the selection has no such mode or the rate is not
// acceptable. Pure; any thread.
juce::var recordedVocalRate (const juce::var& policy, const juce::var& selection);

// Whether the recorded-vocal policy allows the selection's source clean-up and processing mode.
// Pure; any thread.
bool recordedVocalProcessingAllowed (const juce::var& policy, const juce::var& selection);
} // namespace teqo
