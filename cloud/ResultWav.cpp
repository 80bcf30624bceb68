#include "cloud/ResultWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace teqo
{
bool chunksLieWithin (const juce::MemoryBlock& body)
{
    const auto* bytes = static_cast<const char*> (body.getData());
    const auto size = body.getSize();
    std::size_t position = 12;

    while (size >= 8 && position <= size - 8)
    {
        const auto length = (std::size_t) juce::ByteOrder::littleEndianInt (bytes + position + 4);
        const auto isAudio = std::memcmp (bytes + position, "data", 4) == 0;
        position += 8;

        if (length > size - position)
            return isAudio;

        position += length + (length & 1);
    }

    return true;
}

bool decodeResultWav (const juce::MemoryBlock& body, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    if (! chunksLieWithin (body))
        return false;

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (body, false), true));

    if (reader == nullptr || reader->numChannels < 1 || reader->bitsPerSample < 8)
        return false;

    // The layout's channels, never more than the stream holds.
    const auto channels = juce::jmin (reader->getChannelLayout().size(), (int) reader->numChannels);
    const auto length = reader->lengthInSamples;

    // The header's length is only a claim: a body that holds fewer frames would otherwise make
    // the buffer below as large as the claim, gigabytes for a few bytes.
    const auto framesInBody = (juce::int64) body.getSize() / ((juce::int64) reader->numChannels * (reader->bitsPerSample / 8));

    if (channels < 1 || length < 1 || length > framesInBody || length > std::numeric_limits<int>::max()
        || ! std::isfinite (reader->sampleRate) || reader->sampleRate <= 0.0)
        return false;

    juce::AudioBuffer<float> decoded (channels, (int) length);

    if (! reader->read (&decoded, 0, (int) length, 0, true, true))
        return false;

    audio = std::move (decoded);
    sampleRate = reader->sampleRate;
    return true;
}

bool decodeRecoveredResult (const juce::MemoryBlock& bytes, juce::AudioBuffer<float>& audio, double& sampleRate,
                            std::int64_t maxBytes)
{
    const auto size = bytes.getSize();

    if (size < 44 || size > 134217728)
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());

    if (std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WAVE", 4) != 0
        || (std::size_t) juce::ByteOrder::littleEndianInt (data + 4) + 8 != size || ! chunksLieWithin (bytes))
        return false;

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));

    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
        return false;

    const auto channels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;
    const auto bytesPerFrame = (juce::int64) channels * juce::jmax (1, (int) reader->bitsPerSample / 8);

    // The length is the header's claim; a body that holds fewer frames must not buy a buffer
    // of the claimed size.
    if (length < 1 || length > (juce::int64) size / bytesPerFrame || length > std::numeric_limits<int>::max() || length * channels * 4 > maxBytes
        || ! std::isfinite (reader->sampleRate) || reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        return false;

    juce::AudioBuffer<float> decoded (channels, (int) length);

    if (! reader->read (&decoded, 0, (int) length, 0, true, true))
        return false;

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < decoded.getNumSamples(); ++i)
            if (! std::isfinite (decoded.getSample (channel, i)))
                return false;

    audio = std::move (decoded);
    sampleRate = reader->sampleRate;
    return true;
}
} // namespace teqo
