#include "cloud/ResultWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace teqo
{
namespace
{
// The framework's reader allocates and walks each metadata chunk by the length its header
// claims, so a few bytes claiming 4 GiB would take gigabytes and minutes. Every chunk before the
// audio, and after it when the audio's length is true, must lie within the body.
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
} // namespace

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
} // namespace teqo
