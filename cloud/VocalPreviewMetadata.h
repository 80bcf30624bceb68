#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The "metadata" part of a vocal preview upload for the page's preview selection ("voice",
// "transpose", "microphone", "modelReference", "settings"): a voice conversion (with at most one
// clean-up or harmony step before it) for a plain voice, or the job metadata of the recipe for a
// group, choir, harmony stack or clone. Void when the selection has no preview. Pure; any thread.
juce::var vocalPreviewMetadata (const juce::var& selection);
} // namespace teqo
