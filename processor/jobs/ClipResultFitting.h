#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace teqo
{
// A processed result fitted to the clip it belongs to: at most two channels, converted to
// targetRate, non-finite samples silenced, and its level matched to the clip's own audio over
// the samples the two share, with the peak held at 0.95 or below. midReference matches a
// one-channel output to the mid signal of a two-channel source (a host's clip) instead of its
// first channel. An empty buffer when the result cannot be fitted. Pure; any thread except the
// audio thread.
juce::AudioBuffer<float> prepareClipResult (const juce::AudioBuffer<float>& result, double resultRate, double targetRate,
                                            const juce::AudioBuffer<float>& source, int sourceLength, int outputChannels,
                                            bool midReference);

// The clip blend a result of these job settings starts with: 0.35 for recipes that add voices
// to the original (doubles, choir, harmony stack, or a harmony with a non-zero interval), 1.0
// otherwise. Reads the settings' "operations", or those of a legacy selection. Pure; any thread.
float initialResultBlend (const juce::var& settings);
} // namespace teqo
