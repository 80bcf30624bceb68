#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace teqo
{
// Reads a WAV result body completely into float audio: false when it is not WAV, has no
// channels, no samples, more samples than the body holds or than an int counts, or no positive
// finite rate. Any thread except the audio thread.
bool decodeResultWav (const juce::MemoryBlock& body, juce::AudioBuffer<float>& audio, double& sampleRate);
} // namespace teqo
