#include "cloud/VocalPreviewAudio.h"

#include "tests/support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace teqo
{
namespace
{
constexpr double previewAudioRate = 1000.0; // 20 ms windows of 20 samples, an 80-sample pre-roll

// A tone of the given amplitude from sample `onset` on, silence before.
juce::AudioBuffer<float> singingFrom (int channels, int frames, int onset, float amplitude = 0.5f)
{
    return test::makeBuffer (channels, frames, [onset, amplitude] (int, int frame)
    {
        return frame < onset ? 0.0f : amplitude * (float) std::sin (0.7 * frame);
    });
}

TEST (PreviewRegion, NeedsOneSecondOfUsableAudio)
{
    const struct
    {
        int frames;
        int valid;
        bool region;
    } cases[] {
        { 1000, 1000, true },
        { 999, 999, false },
        { 5000, 999, false },  // only the valid samples count
        { 999, 5000, false },  // and never more than the buffer holds
        { 1000, 5000, true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (testing::Message() << row.frames << " frames, " << row.valid << " valid");
        double start = -1.0;
        const auto region = previewRegion (singingFrom (1, row.frames, 0), row.valid, previewAudioRate, 3.0, start);

        EXPECT_EQ (region.getNumSamples() > 0, row.region);
        EXPECT_EQ (start, row.region ? 0.0 : -1.0);
    }
}

TEST (PreviewRegion, ShortSourceGivesItsWholeUsableLengthFromTheStart)
{
    double start = -1.0;
    const auto source = singingFrom (2, 1500, 0);
    const auto region = previewRegion (source, 1500, previewAudioRate, 3.0, start);

    ASSERT_EQ (region.getNumChannels(), 1);
    EXPECT_EQ (region.getNumSamples(), 1500);
    EXPECT_EQ (start, 0.0);
    // Writers and copies skip a buffer that still counts as cleared.
    EXPECT_FALSE (region.hasBeenCleared());
}

TEST (PreviewRegion, StartsAPreRollBeforeTheOnsetAndAlwaysFits)
{
    const struct
    {
        const char* name;
        int frames;
        int onset;
        double expectedStart;
    } cases[] {
        { "onset at 1.5 s", 10000, 1500, 1.42 },
        { "late onset moves back so 3 s fit", 5000, 4500, 2.0 },
        { "onset inside the pre-roll starts at 0", 5000, 40, 0.0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        double start = -1.0;
        const auto source = singingFrom (1, row.frames, row.onset);
        const auto region = previewRegion (source, row.frames, previewAudioRate, 3.0, start);

        ASSERT_EQ (region.getNumSamples(), 3000);
        EXPECT_DOUBLE_EQ (start, row.expectedStart);

        const auto first = (int) std::lround (start * previewAudioRate);
        for (int i = 0; i < region.getNumSamples(); i += 37)
            ASSERT_EQ (region.getSample (0, i), source.getSample (0, first + i)) << i;
    }
}

TEST (PreviewRegion, AQuietStartBelowATenthOfTheLoudestWindowIsSkipped)
{
    // Breath noise at a hundredth of the singing's mean square, then singing at 2 s.
    const auto source = test::makeBuffer (1, 6000, [] (int, int frame)
    {
        return (frame < 2000 ? 0.05f : 0.5f) * (float) std::sin (0.7 * frame);
    });
    double start = -1.0;

    ASSERT_EQ (previewRegion (source, 6000, previewAudioRate, 2.0, start).getNumSamples(), 2000);
    EXPECT_DOUBLE_EQ (start, 1.92);
}

TEST (PreviewRegion, MixesTheChannelsToOne)
{
    const auto source = test::makeBuffer (3, 1200, [] (int channel, int frame) { return 0.1f * (float) (channel + 1) * (frame % 2 == 0 ? 1.0f : -1.0f); });
    double start = -1.0;
    const auto region = previewRegion (source, 1200, previewAudioRate, 1.0, start);

    ASSERT_EQ (region.getNumSamples(), 1000);
    EXPECT_FLOAT_EQ (region.getSample (0, 0), 0.2f);
    EXPECT_FLOAT_EQ (region.getSample (0, 1), -0.2f);
}

TEST (PreviewRegion, SilenceAndAnythingThatAddsUpToSilenceGiveNothing)
{
    const auto loudBeyondTheValidEnd = test::makeBuffer (1, 4000, [] (int, int frame) { return frame < 2000 ? 0.0f : 0.9f; });
    const auto cancelling = test::makeBuffer (2, 4000, [] (int channel, int frame)
    {
        return (channel == 0 ? 0.5f : -0.5f) * (float) std::sin (0.7 * frame);
    });
    const auto whisper = singingFrom (1, 4000, 0, 3.0e-4f); // mean square 4.5e-8

    for (const auto* source : { &loudBeyondTheValidEnd, &cancelling, &whisper })
    {
        double start = -1.0;
        EXPECT_EQ (previewRegion (*source, 2000, previewAudioRate, 3.0, start).getNumSamples(), 0);
        EXPECT_EQ (start, -1.0);
    }
}

TEST (PreviewRegion, RefusesBadRatesAndShapes)
{
    const auto source = singingFrom (1, 4000, 0);
    const auto noChannels = juce::AudioBuffer<float> (0, 4000);

    for (const auto badRate : { 0.0, -1000.0, std::nan (""), HUGE_VAL })
    {
        double start = -1.0;
        EXPECT_EQ (previewRegion (source, 4000, badRate, 3.0, start).getNumSamples(), 0) << badRate;
    }

    double start = -1.0;
    EXPECT_EQ (previewRegion (noChannels, 4000, previewAudioRate, 3.0, start).getNumSamples(), 0);
    EXPECT_EQ (previewRegion (source, 4000, previewAudioRate, 0.0, start).getNumSamples(), 0);
    EXPECT_EQ (previewRegion (source, -5, previewAudioRate, 3.0, start).getNumSamples(), 0);
}

TEST (PreviewResample, GivesTheRoundedUpLengthAtTheTargetRate)
{
    const struct
    {
        int channels;
        int frames;
        double from;
        double to;
        int expected;
    } cases[] {
        { 1, 48000, 48000.0, 44100.0, 44100 },
        { 2, 3, 8000.0, 12000.0, 5 },
        { 2, 1000, 44100.0, 0.0, 0 },
        { 1, 1000, 0.0, 44100.0, 0 },
        { 1, 1000, -8000.0, 44100.0, 0 },
        { 1, 0, 48000.0, 44100.0, 0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (testing::Message() << row.frames << " frames " << row.from << " -> " << row.to);
        const auto converted = previewResample (test::testSignal (row.channels, row.frames), row.from, row.to);

        EXPECT_EQ (converted.getNumSamples(), row.expected);
        EXPECT_EQ (converted.getNumChannels(), row.expected > 0 ? row.channels : 0);
    }
}

TEST (PreviewResample, EqualRatesGiveAnIdenticalCopy)
{
    const auto source = test::testSignal (2, 777);
    const auto copy = previewResample (source, 44100.0, 44100.0);

    ASSERT_EQ (copy.getNumChannels(), 2);
    ASSERT_EQ (copy.getNumSamples(), 777);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (copy.getReadPointer (channel), source.getReadPointer (channel), 777 * sizeof (float)), 0);
}

TEST (PreviewWav, WritesSixteenBitPcmOfEveryChannel)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto audio = test::testSignal (channels, 1234);
        const auto bytes = previewWav (audio, 44100.0);

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        EXPECT_EQ (reader->numChannels, (unsigned int) channels);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->lengthInSamples, 1234);

        // The data chunk holds two bytes per sample and nothing follows it.
        const auto* raw = static_cast<const char*> (bytes.getData());
        const std::string_view tag ("data");
        const auto data = std::search (raw, raw + bytes.getSize(), tag.begin(), tag.end()) - raw;
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (raw + data + 4), (juce::uint32) (1234 * channels * 2));
        EXPECT_EQ ((size_t) data + 8 + 1234 * (size_t) channels * 2, bytes.getSize());

        juce::AudioBuffer<float> decoded (channels, 1234);
        ASSERT_TRUE (reader->read (&decoded, 0, 1234, 0, true, true));
        for (int channel = 0; channel < channels; ++channel)
            for (int frame = 0; frame < 1234; frame += 41)
                ASSERT_EQ (decoded.getSample (channel, frame), audio.getSample (channel, frame));
    }
}

TEST (PreviewWav, ABufferWithoutChannelsGivesNoBytes)
{
    EXPECT_EQ (previewWav (juce::AudioBuffer<float>(), 44100.0).getSize(), 0u);
}
} // namespace
} // namespace teqo
