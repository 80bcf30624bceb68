#include "processor/auditions/VocalPreview.h"
#include "tests/support/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr double vocalPreviewRate = 1000.0;
constexpr double previewNow = 1'700'000'000'000.0;

// Samples 1..length on every channel, times 10 on the second, so a block shows what played.
juce::AudioBuffer<float> previewRamp (int length = 10, int channels = 1)
{
    return teqo::test::makeBuffer (channels, length, [] (int channel, int frame) { return (float) (frame + 1) * (channel == 0 ? 1.0f : 10.0f); });
}

struct Preview
{
    Preview()
    {
        preview.setAudio (previewRamp (10, 2), previewRamp(), previewNow + 60'000.0, vocalPreviewRate);
        preview.policyValidUntil.store (previewNow + 45'000.0);
    }

    double clock = previewNow;
    teqo::VocalPreview preview { [this] { return clock; } };
};

struct UsableCase
{
    const char* name;
    double clockOffset;  // from `now`
    double expiresAt;    // offset from `now`
    double policyValidUntil;
    int wetSamples;
    bool usable;
};

void PrintTo (const UsableCase& c, std::ostream* os) { *os << c.name; }

class VocalPreviewUsable : public testing::TestWithParam<UsableCase>
{
};

TEST_P (VocalPreviewUsable, OnlyBeforeExpiryUnderAFreshPolicyWithWetAudio)
{
    const auto& c = GetParam();
    Preview fixture;
    fixture.preview.setAudio (previewRamp(), previewRamp (c.wetSamples), previewNow + c.expiresAt, vocalPreviewRate);
    fixture.preview.policyValidUntil.store (previewNow + c.policyValidUntil);
    fixture.clock = previewNow + c.clockOffset;

    EXPECT_EQ (fixture.preview.isUsable(), c.usable);
    EXPECT_EQ (fixture.preview.wavBytes (true).isEmpty(), ! c.usable);
    EXPECT_EQ (fixture.preview.wavBytes (false).isEmpty(), ! c.usable);
}

INSTANTIATE_TEST_SUITE_P (
    Table, VocalPreviewUsable,
    testing::Values (UsableCase { "Fresh", 0.0, 1000.0, 1000.0, 10, true },
                     UsableCase { "OneMillisecondBeforeExpiry", 999.0, 1000.0, 2000.0, 10, true },
                     UsableCase { "AtExpiry", 1000.0, 1000.0, 2000.0, 10, false },
                     UsableCase { "OneMillisecondAfterExpiry", 1001.0, 1000.0, 2000.0, 10, false },
                     UsableCase { "PolicyStale", 1000.0, 2000.0, 1000.0, 10, false },
                     UsableCase { "NoPolicyYet", 0.0, 1000.0, -previewNow, 10, false },
                     UsableCase { "DryButNoWetAudio", 0.0, 1000.0, 1000.0, 0, false }),
    [] (const testing::TestParamInfo<UsableCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (VocalPreview, ServesTheChosenAudioAsA16BitWav)
{
    Preview fixture;
    const auto bytes = fixture.preview.wavBytes (true);

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, vocalPreviewRate);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 10);
}

struct FollowCase
{
    const char* name;
    std::int64_t blockStart;
    std::int64_t hostStartSample;
    bool dry;
    std::vector<float> channel0; // the eight output samples; the input held 0.5
    std::vector<float> channel1;
};

void PrintTo (const FollowCase& c, std::ostream* os) { *os << c.name; }

class VocalPreviewFollow : public testing::TestWithParam<FollowCase>
{
};

TEST_P (VocalPreviewFollow, ReplacesTheOverlapOfBlockAndPreview)
{
    const auto& c = GetParam();
    Preview fixture;
    fixture.preview.follow (c.hostStartSample, c.dry);

    juce::AudioBuffer<float> block (2, 8);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.5f, 8);

    fixture.preview.renderFollow (block, c.blockStart, vocalPreviewRate);

    for (int sample = 0; sample < 8; ++sample)
    {
        EXPECT_FLOAT_EQ (block.getSample (0, sample), c.channel0[(size_t) sample]) << "channel 0 sample " << sample;
        EXPECT_FLOAT_EQ (block.getSample (1, sample), c.channel1[(size_t) sample]) << "channel 1 sample " << sample;
    }

    EXPECT_TRUE (fixture.preview.following.load());
}

// The wet fixture is mono (1..10), the dry one stereo (1..10 and 10..100).
INSTANTIATE_TEST_SUITE_P (
    Table, VocalPreviewFollow,
    testing::Values (FollowCase { "PreviewStartsInsideTheBlock", 96, 100, false, { .5f, .5f, .5f, .5f, 1, 2, 3, 4 }, { .5f, .5f, .5f, .5f, 1, 2, 3, 4 } },
                     FollowCase { "PreviewEndsInsideTheBlock", 108, 100, false, { 9, 10, .5f, .5f, .5f, .5f, .5f, .5f }, { 9, 10, .5f, .5f, .5f, .5f, .5f, .5f } },
                     FollowCase { "DryStereoKeepsItsChannels", 100, 100, true, { 1, 2, 3, 4, 5, 6, 7, 8 }, { 10, 20, 30, 40, 50, 60, 70, 80 } },
                     FollowCase { "BlockBeforeThePreview", 80, 100, false, std::vector<float> (8, .5f), std::vector<float> (8, .5f) },
                     FollowCase { "BlockAfterThePreview", 110, 100, false, std::vector<float> (8, .5f), std::vector<float> (8, .5f) }),
    [] (const testing::TestParamInfo<FollowCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (VocalPreview, FollowingEndsOnExpiryButOnlyPausesAtAnotherRateOrWithoutAPosition)
{
    Preview fixture;
    fixture.preview.follow (0, false);
    juce::AudioBuffer<float> block (1, 4);
    block.clear();

    fixture.preview.renderFollow (block, 0, 2 * vocalPreviewRate);
    fixture.preview.renderFollow (block, std::nullopt, vocalPreviewRate);
    EXPECT_TRUE (fixture.preview.following.load());
    EXPECT_EQ (block.getMagnitude (0, 4), 0.0f);

    fixture.clock = previewNow + 45'000.0; // the policy went stale
    fixture.preview.renderFollow (block, 0, vocalPreviewRate);
    EXPECT_FALSE (fixture.preview.following.load());
    EXPECT_EQ (block.getMagnitude (0, 4), 0.0f);
}

TEST (VocalPreview, ClearingForgetsAllButTheTransposeAndSilencesTheFollow)
{
    Preview fixture;
    fixture.preview.setAttribution ("preview-1", "voice-a", "mic-b", 3);
    fixture.preview.object.getDynamicObject()->setProperty ("ready", true);
    fixture.preview.follow (0, false);
    fixture.preview.clear();

    EXPECT_FALSE (fixture.preview.isUsable());
    EXPECT_TRUE (fixture.preview.dry.isEmpty());
    EXPECT_EQ (fixture.preview.expiresAt.load(), 0.0);
    EXPECT_EQ (fixture.preview.id, "");
    EXPECT_EQ (fixture.preview.voice, "");
    EXPECT_EQ (fixture.preview.microphone, "");
    EXPECT_EQ (fixture.preview.transpose, 3);
    EXPECT_FALSE (fixture.preview.object.hasProperty ("ready"));
    EXPECT_TRUE (fixture.preview.object.isObject());

    // Even a follow switched on again finds no audio.
    fixture.preview.following.store (true);
    fixture.preview.expiresAt.store (previewNow + 1000.0);
    juce::AudioBuffer<float> block (1, 4);
    block.clear();
    fixture.preview.renderFollow (block, 0, vocalPreviewRate);
    EXPECT_EQ (block.getMagnitude (0, 4), 0.0f);
}
} // namespace
