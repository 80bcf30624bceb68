#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace teqo
{
// The one sample-rate converter of the program (libsoxr, very high quality, linear phase).
// Every feature that changes a rate goes through these functions, so all of them sound alike.

// A sample rate anything can be converted from or to: finite and above zero. Pure; any thread.
inline bool isUsableSampleRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }

// ceil (frames x targetRate / sourceRate): the output length of a conversion that must keep
// every source sample's time span; at least 1 for a non-empty input. Pure; any thread.
int resampledLengthRoundedUp (int sourceFrames, double sourceRate, double targetRate) noexcept;

// Converts one channel of sourceFrames samples from sourceRate to targetRate into exactly
// outputFrames samples (the converter's delay compensated; zeros where it gave fewer). False
// when the converter could not be created or failed. Allocates; any thread except the audio
// thread.
bool resampleChannel (const float* source, int sourceFrames, double sourceRate, double targetRate,
                      float* output, int outputFrames);

// Every channel of the buffer converted into a new buffer of exactly outputFrames samples per
// channel; an empty buffer when the conversion failed. Any thread except the audio thread.
juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate,
                                         double targetRate, int outputFrames);
} // namespace teqo
