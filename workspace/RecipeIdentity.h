#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The identity of a clone part: its normalised "localId" when present, else its "id"; the empty
// text when the part is unacceptable. Pure; any thread.
juce::String cloneIdentity (const juce::var& clone);

// The mode (or "process" when empty), ":" and, when the source clean-up is active, the JSON text
// of the normalised source clean-up. Pure; any thread.
juce::String sourceCleanupSelectionIdentity (const juce::var& sourceCleanup, const juce::String& mode);

// The source clean-up identity of a selection, from its "sourceCleanup" and recorded-vocal mode.
// Pure; any thread.
juce::String sourceCleanupIdentity (const juce::var& selection);

// JSON text of the normalised harmony stack, clean-up and source clean-up identity of the
// selection: equal exactly when these would shape the audio alike. Pure; any thread.
juce::String vocalRecipeIdentity (const juce::var& selection);
} // namespace teqo
