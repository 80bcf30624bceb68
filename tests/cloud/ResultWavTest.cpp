#include "cloud/ResultWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace teqo
{
namespace
{
juce::MemoryBlock wavOf (int channels, int samples, double rate, int bits)
{
    juce::AudioBuffer<float> audio (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            audio.setSample (channel, i, (float) (channel + 1) * 0.25f);

    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                          (unsigned int) channels, bits, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, samples);
    writer.reset();
    return bytes;
}

TEST (ResultWav, ReadsWholeResultsAndRefusesDamagedOnes)
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;

    ASSERT_TRUE (decodeResultWav (wavOf (2, 300, 44100.0, 16), audio, rate));
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (audio.getNumSamples(), 300);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_NEAR (audio.getSample (1, 299), 0.5f, 1.0e-4f);

    // A header that claims a huge data chunk over a few real frames.
    auto claimsMore = wavOf (1, 10, 48000.0, 32);
    const auto* bytes = static_cast<const char*> (claimsMore.getData());
    const auto* end = bytes + claimsMore.getSize();
    const auto dataChunk = std::search (bytes, end, "data", "data" + 4) - bytes;
    ASSERT_LT (dataChunk + 8, (std::ptrdiff_t) claimsMore.getSize());
    const std::uint32_t huge = 0x7ffffff0;
    claimsMore.copyFrom (&huge, dataChunk + 4, sizeof (huge));

    // A sampler chunk after the audio whose header claims 2 GiB and every loop there is: the
    // framework's reader would allocate that much and walk it for minutes.
    const auto plain = wavOf (1, 10, 48000.0, 16);
    juce::MemoryOutputStream withSampler;
    withSampler.write (plain.getData(), plain.getSize());
    withSampler.write ("smpl", 4);
    withSampler.writeInt (0x7ff00000);
    withSampler.writeRepeatedByte (0, 28);
    withSampler.writeInt (-1);
    withSampler.writeRepeatedByte (0, 32);
    auto hugeChunk = withSampler.getMemoryBlock();
    const auto riffLength = (std::uint32_t) hugeChunk.getSize() - 8;
    hugeChunk.copyFrom (&riffLength, 4, sizeof (riffLength));

    const std::pair<const char*, juce::MemoryBlock> refused[] {
        { "metadata chunk longer than the body", hugeChunk },
        { "not WAV", juce::MemoryBlock ("{\"error\": \"no\"}", 15) },
        { "no bytes", juce::MemoryBlock() },
        { "no samples", wavOf (1, 0, 48000.0, 16) },
        { "more frames claimed than held", claimsMore },
    };

    for (const auto& [name, body] : refused)
    {
        juce::AudioBuffer<float> untouched (1, 3);
        EXPECT_FALSE (decodeResultWav (body, untouched, rate)) << name;
        EXPECT_EQ (untouched.getNumSamples(), 3) << name;
    }
}
} // namespace
} // namespace teqo
