#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace teqo
{
// The timing render of a take for upload: the vocal delayed by `timing` milliseconds (0..50)
// with a slow, seeded wander of up to 5.4 % around it, so one take with one setting always
// gives the same samples. Mono, count + ceil(max delay) + 4 samples long; empty on bad
// input. Not the audio thread.
juce::AudioBuffer<float> renderTightnessAudio (const float* source, int count, double sampleRate, float timing);
} // namespace teqo
