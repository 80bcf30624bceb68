#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The job metadata that the service receives for a settings selection: the ordered
// "operations", the copied account and client fields, the timing and the quality; void when
// the selection cannot be expressed exactly. Pure; any thread.
juce::var asyncMetadataFromLegacySelection (const juce::var& selection);

// A copy of the selection with "operations" set to its recipe's operation list and the recipe
// keys removed; void when the selection is not an object or names no valid recipe. Pure; any
// thread.
juce::var asyncMetadataWithoutSourceCleanup (const juce::var& selection);

// True when the selection asks for high quality ("quality" "hq"). Pure; any thread.
bool highQuality (const juce::var& selection);
} // namespace teqo
