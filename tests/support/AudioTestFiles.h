#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace teqo::test
{
// A buffer of the given shape whose sample (channel, frame) is value (channel, frame).
juce::AudioBuffer<float> makeBuffer (int channels, int frames, const std::function<float (int, int)>& value);

// A deterministic signal within [-peak, peak] on the 16-bit grid (so integer formats keep it
// exactly), different on every channel, reaching the peak on each.
juce::AudioBuffer<float> testSignal (int channels, int frames, float peak = 0.5f);

// The buffer encoded by one of the framework's writers ("wav", "aiff" or "flac"); 32 bits in a
// WAV are floating point. Empty when the writer refuses the shape.
juce::MemoryBlock encodeAudio (const juce::String& format, const juce::AudioBuffer<float>& buffer,
                               double sampleRate, int bitsPerSample);

// A PCM WAV file written by hand (any channel count, 8 or 16 bits) whose header announces
// announcedFrames while only storedFrames of zero-valued samples follow.
juce::MemoryBlock rawPcmWav (int channels, double sampleRate, int bitsPerSample,
                             juce::int64 announcedFrames, juce::int64 storedFrames);
} // namespace teqo::test
