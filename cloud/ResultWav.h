#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>

namespace teqo
{
// True when every chunk of a RIFF body before the audio, and after it when the audio's length is
// true, lies within the body. The framework's WAV reader allocates and walks each metadata chunk
// by the length its header claims, so a few bytes claiming 2 GiB would take gigabytes: no
// service bytes reach that reader before this holds. Any thread.
bool chunksLieWithin (const juce::MemoryBlock& body);

// Reads a WAV result body completely into float audio: false when it is not WAV, has no
// channels, no samples, more samples than the body holds or than an int counts, or no positive
// finite rate. Any thread except the audio thread.
bool decodeResultWav (const juce::MemoryBlock& body, juce::AudioBuffer<float>& audio, double& sampleRate);

// The one acceptance test of a WAV result fetched outside a job's own download: a whole RIFF
// file of 44 bytes to 128 MiB, 1 or 2 channels, 8000 to 384000 Hz, finite samples, its decoded
// float samples within maxBytes. Fills audio and sampleRate only on success. Any thread but the
// audio thread.
bool decodeRecoveredResult (const juce::MemoryBlock& bytes, juce::AudioBuffer<float>& audio, double& sampleRate,
                            std::int64_t maxBytes);
} // namespace teqo
