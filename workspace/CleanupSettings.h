#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The clean-up part as a new object ("breath_reduction_db", "deess_db" = 0, "breath_detector"),
// or void when unacceptable. Pure; any thread.
juce::var cleanupSettings (const juce::var& cleanup);

// The source clean-up part as a new object ("denoise", "dereverb"), or void when unacceptable.
// Pure; any thread.
juce::var sourceCleanupSettings (const juce::var& sourceCleanup);

// True when the normalised source clean-up asks for denoising or dereverberation. Pure; any thread.
bool sourceCleanupActive (const juce::var& sourceCleanup);

// True when the selection's "processingMode" is exactly "enhance". Pure; any thread.
bool vocalEnhance (const juce::var& selection);

// True when the selection's "processingMode" is exactly "clean_only". Pure; any thread.
bool cleanOnly (const juce::var& selection);

// "enhance", "clean_only" or the empty text: the recorded-vocal mode of the selection. Pure; any
// thread.
juce::String recordedVocalMode (const juce::var& selection);

// Writes "sourceCleanup", "processingMode" and "recordedVocalQuote" of the selection into the
// target, normalised; unacceptable or missing values are written as void. Any thread; the caller
// owns the target.
void copySourceCleanup (juce::DynamicObject& target, const juce::var& selection);

// The service process name that the raw selection asks for ("enhance", "clean_only",
// "clone_doubles", "clone_harmony", "clone", "harmony_stack", "choir", "doubles", "harmony" or
// "voice_conversion"). Pure; any thread.
juce::String sourceCleanupProcess (const juce::var& selection);
} // namespace teqo
