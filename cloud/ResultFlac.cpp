#include "cloud/ResultFlac.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace teqo
{
namespace
{
constexpr std::size_t headerBytes = 42;  // "fLaC", a block header and the 34-byte stream information
constexpr int streamInfoLength = 34;
constexpr int minSampleRate = 8000;
constexpr int maxSampleRate = 192000;
constexpr juce::int64 maxSamplesOverAllChannels = 67108864;
constexpr int wavHeaderBytes = 44;

// Integer PCM of a decoded sample: halves away from zero, clamped to the 16-bit range.
std::optional<juce::int16> pcm16 (float sample)
{
    if (! std::isfinite (sample))
        return std::nullopt;

    return static_cast<juce::int16> (juce::jlimit (-32768.0f, 32767.0f, std::round (sample * 32768.0f)));
}

juce::String lowerHex (const void* bytes, std::size_t size)
{
    return juce::String::toHexString (bytes, static_cast<int> (size), 0).toLowerCase();
}

void writeWav (juce::MemoryBlock& wav, const FlacStreamInfo& info, const juce::MemoryBlock& samples)
{
    const auto dataBytes = static_cast<int> (samples.getSize());
    const auto blockAlign = info.channels * 2;

    wav.reset();
    juce::MemoryOutputStream out (wav, false);
    out.write ("RIFF", 4);
    out.writeInt (dataBytes + wavHeaderBytes - 8);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (info.channels));
    out.writeInt (info.sampleRate);
    out.writeInt (info.sampleRate * blockAlign);
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    out.write (samples.getData(), samples.getSize());
}
} // namespace

std::optional<FlacStreamInfo> resultFlacStreamInfo (const juce::MemoryBlock& flac)
{
    if (flac.getSize() < headerBytes)
        return std::nullopt;

    const auto* b = static_cast<const juce::uint8*> (flac.getData());
    const auto blockLength = (b[5] << 16) | (b[6] << 8) | b[7];

    if (std::memcmp (b, "fLaC", 4) != 0 || (b[4] & 0x7f) != 0 || blockLength != streamInfoLength)
        return std::nullopt;

    FlacStreamInfo info;
    info.sampleRate = (b[18] << 12) | (b[19] << 4) | (b[20] >> 4);
    info.channels = ((b[20] >> 1) & 0x07) + 1;
    info.bitsPerSample = (((b[20] & 0x01) << 4) | (b[21] >> 4)) + 1;
    info.totalSamples = (static_cast<juce::int64> (b[21] & 0x0f) << 32) | (static_cast<juce::int64> (b[22]) << 24)
                        | (b[23] << 16) | (b[24] << 8) | b[25];
    info.md5 = juce::MemoryBlock (b + 26, 16);

    if (info.totalSamples < 1 || info.bitsPerSample != 16 || info.channels > 2
        || info.sampleRate < minSampleRate || info.sampleRate > maxSampleRate
        || info.totalSamples * info.channels > maxSamplesOverAllChannels)
        return std::nullopt;

    return info;
}

bool decodeResultFlac (const juce::MemoryBlock& flac, juce::MemoryBlock& wav)
{
    const auto info = resultFlacStreamInfo (flac);

    if (! info.has_value())
        return false;

    juce::FlacAudioFormat format;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (flac, false), true));

    if (reader == nullptr || reader->lengthInSamples != info->totalSamples
        || static_cast<int> (reader->numChannels) != info->channels
        || reader->sampleRate != static_cast<double> (info->sampleRate))
        return false;

    const auto frames = static_cast<int> (info->totalSamples);
    juce::AudioBuffer<float> decoded (info->channels, frames);

    if (! reader->read (&decoded, 0, frames, 0, true, true))
        return false;

    juce::MemoryBlock samples (static_cast<std::size_t> (frames) * static_cast<std::size_t> (info->channels) * 2);
    auto* out = static_cast<char*> (samples.getData());

    for (int frame = 0; frame < frames; ++frame)
    {
        for (int channel = 0; channel < info->channels; ++channel)
        {
            const auto value = pcm16 (decoded.getSample (channel, frame));

            if (! value.has_value())
                return false;

            const auto bits = static_cast<juce::uint16> (*value);
            *out++ = static_cast<char> (bits & 0xff);
            *out++ = static_cast<char> (bits >> 8);
        }
    }

    // An all-zero signature never matches: the MD5 of real samples is not zero.
    const auto signature = juce::MD5 (samples.getData(), samples.getSize()).getRawChecksumData();

    if (lowerHex (signature.getData(), signature.getSize()) != lowerHex (info->md5.getData(), info->md5.getSize()))
        return false;

    writeWav (wav, *info, samples);
    return wav.getSize() == samples.getSize() + wavHeaderBytes;
}
} // namespace teqo
