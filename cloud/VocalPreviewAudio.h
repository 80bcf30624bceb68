#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace teqo
{
// Audio helpers of the vocal preview. None keeps state, locks or touches shared data; callers
// pass buffers they own. Any thread except the audio thread.

// The audible stretch of a clip's source to preview, mixed to one channel: at most
// longestSeconds long, starting 80 ms before the first 20 ms window that reaches a tenth of
// the loudest window's mean square, moved back so that it fits. Only the first validSamples of
// the source count. Empty when the source holds less than one second, no channel or only
// silence; startSeconds then stays as it was, else it receives the region's start.
juce::AudioBuffer<float> previewRegion (const juce::AudioBuffer<float>& source, int validSamples, double sampleRate,
                                        double longestSeconds, double& startSeconds);

// The source converted from sourceRate to targetRate in one pass: every channel, exactly
// ceil (samples x targetRate / sourceRate) samples long. An exact copy at equal rates; empty
// when a rate is not above 0, the source has no sample or the conversion failed.
juce::AudioBuffer<float> previewResample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate);

// The whole buffer as a 16-bit PCM WAV file at sampleRate; empty when no writer can be made
// (for example for a buffer without a channel).
juce::MemoryBlock previewWav (const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace teqo
