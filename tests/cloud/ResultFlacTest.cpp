#include "cloud/ResultFlac.h"

#include "tests/support/AudioTestFiles.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <functional>
#include <string>

namespace teqo
{
namespace
{
juce::MemoryBlock flacOf (int channels, int frames, double rate = 44100.0, int bits = 16)
{
    return test::encodeAudio ("flac", test::testSignal (channels, frames, 0.8f), rate, bits);
}

juce::uint8* bytes (juce::MemoryBlock& block)
{
    return static_cast<juce::uint8*> (block.getData());
}

// Rewrites the 20-bit sample rate of the stream information.
void setRate (juce::MemoryBlock& flac, int rate)
{
    auto* b = bytes (flac);
    b[18] = static_cast<juce::uint8> (rate >> 12);
    b[19] = static_cast<juce::uint8> (rate >> 4);
    b[20] = static_cast<juce::uint8> ((b[20] & 0x0f) | ((rate & 0x0f) << 4));
}

// Rewrites the 36-bit total sample count of the stream information.
void setTotalSamples (juce::MemoryBlock& flac, juce::int64 total)
{
    auto* b = bytes (flac);
    b[21] = static_cast<juce::uint8> ((b[21] & 0xf0) | ((total >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        b[22 + i] = static_cast<juce::uint8> (total >> (24 - 8 * i));
}

TEST (ResultFlac, AcceptsAValidStreamAsWavWithTheStreamsSignature)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const int frames = 12345;
        const auto flac = flacOf (channels, frames, 48000.0);
        juce::MemoryBlock wav;

        ASSERT_TRUE (decodeResultFlac (flac, wav));
        ASSERT_EQ (wav.getSize(), static_cast<size_t> (44 + frames * channels * 2));

        const auto* header = static_cast<const char*> (wav.getData());
        EXPECT_EQ (std::string (header, 4), "RIFF");
        EXPECT_EQ (std::string (header + 8, 8), "WAVEfmt ");
        EXPECT_EQ (juce::ByteOrder::littleEndianShort (header + 22), channels);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (header + 24), 48000u);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (header + 40), static_cast<juce::uint32> (frames * channels * 2));

        const juce::MD5 samples (header + 44, wav.getSize() - 44);
        EXPECT_EQ (samples.getRawChecksumData(), resultFlacStreamInfo (flac)->md5);

        // The samples are the encoded signal, interleaved.
        const auto signal = test::testSignal (channels, frames, 0.8f);
        const auto last = static_cast<juce::int16> (juce::ByteOrder::littleEndianShort (header + 44 + (frames * channels - 1) * 2));
        EXPECT_EQ (last, static_cast<juce::int16> (std::lround (signal.getSample (channels - 1, frames - 1) * 32768.0f)));
    }
}

TEST (ResultFlac, RefusesStreamsOutOfBoundsOrNotMatchingTheirSignature)
{
    const auto stereo = flacOf (2, 20000);
    const auto framesStart = 4 + 4 + 34 + 200;  // past the stream information and any other metadata

    const struct
    {
        const char* name;
        juce::MemoryBlock flac;
        std::function<void (juce::MemoryBlock&)> damage;
    } cases[] = {
        { "41 bytes", stereo, [] (juce::MemoryBlock& f) { f.setSize (41); } },
        { "no marker", stereo, [] (juce::MemoryBlock& f) { bytes (f)[0] = 'F'; } },
        { "first block not the stream information", stereo, [] (juce::MemoryBlock& f) { bytes (f)[4] = static_cast<juce::uint8> ((bytes (f)[4] & 0x80) | 4); } },
        { "stream information of 35 bytes", stereo, [] (juce::MemoryBlock& f) { bytes (f)[7] = 35; } },
        { "24-bit", flacOf (2, 1000, 44100.0, 24), {} },
        { "three channels", flacOf (3, 1000), {} },
        { "7999 Hz", flacOf (1, 1000, 8000.0), [] (juce::MemoryBlock& f) { setRate (f, 7999); } },
        { "192001 Hz", flacOf (1, 1000, 192000.0), [] (juce::MemoryBlock& f) { setRate (f, 192001); } },
        { "no samples", stereo, [] (juce::MemoryBlock& f) { setTotalSamples (f, 0); } },
        { "length differs from the stream", stereo, [] (juce::MemoryBlock& f) { setTotalSamples (f, 20001); } },
        { "all-zero signature", stereo, [] (juce::MemoryBlock& f) { std::memset (bytes (f) + 26, 0, 16); } },
        { "another signature", stereo, [] (juce::MemoryBlock& f) { bytes (f)[30] ^= 0x01; } },
        { "one corrupted frame", stereo, [framesStart] (juce::MemoryBlock& f) { bytes (f)[static_cast<size_t> (framesStart) + f.getSize() / 2] ^= 0x5a; } },
        { "truncated stream", stereo, [] (juce::MemoryBlock& f) { f.setSize (f.getSize() - 100); } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        auto flac = row.flac;

        if (row.damage)
            row.damage (flac);

        juce::MemoryBlock wav;
        EXPECT_FALSE (decodeResultFlac (flac, wav));
    }
}

TEST (ResultFlac, BoundsTheRateAndTheSizeOfTheStreamInformation)
{
    const auto base = flacOf (2, 1000);

    const struct
    {
        const char* name;
        int rate;
        juce::int64 totalSamples;
        bool accepted;
    } cases[] = {
        { "8000 Hz", 8000, 1000, true },
        { "192000 Hz", 192000, 1000, true },
        { "7999 Hz", 7999, 1000, false },
        { "192001 Hz", 192001, 1000, false },
        { "64 Mi samples over both channels", 44100, 33554432, true },
        { "one stereo frame more", 44100, 33554433, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        auto flac = base;
        setRate (flac, row.rate);
        setTotalSamples (flac, row.totalSamples);
        const auto info = resultFlacStreamInfo (flac);

        ASSERT_EQ (info.has_value(), row.accepted);

        if (info.has_value())
        {
            EXPECT_EQ (info->sampleRate, row.rate);
            EXPECT_EQ (info->totalSamples, row.totalSamples);
            EXPECT_EQ (info->channels, 2);
        }
    }

    for (const double rate : { 8000.0, 192000.0 })
    {
        juce::MemoryBlock wav;
        EXPECT_TRUE (decodeResultFlac (flacOf (1, 4000, rate), wav)) << rate;
    }
}
} // namespace
} // namespace teqo
