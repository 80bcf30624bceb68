#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace teqo
{
// The stream information of a FLAC result, read by hand from the first metadata block.
struct FlacStreamInfo
{
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    juce::int64 totalSamples = 0;  // per channel
    juce::MemoryBlock md5;         // the 16 signature bytes of the unencoded audio
};

// The stream information when the block is a FLAC stream that a result may be: 16-bit, mono or
// stereo, 8000 to 192000 Hz, 1 to 67108864 samples over all channels; nothing otherwise. Pure;
// any thread.
std::optional<FlacStreamInfo> resultFlacStreamInfo (const juce::MemoryBlock& flac);

// Decodes a FLAC result into a 16-bit PCM WAV file in `wav` and accepts it only when the stream
// information is in bounds and the decoded samples reproduce the stream's MD5 signature (an
// all-zero signature never does). False means refused; `wav` must then be discarded. No locks,
// no I/O; any thread except the message and audio threads (it decodes up to 256 MiB).
bool decodeResultFlac (const juce::MemoryBlock& flac, juce::MemoryBlock& wav);
} // namespace teqo
