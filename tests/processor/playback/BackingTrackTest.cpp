#include "processor/playback/BackingTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Track = teqo::BackingTrackData;

constexpr double nanSeconds = std::numeric_limits<double>::quiet_NaN();

// A track at 1000 Hz whose sample i is (i + 1) / 10000 on the left and its negative on the right,
// so every position can be told apart.
Track trackOf (int samples, int channels = 2, double rate = 1000.0)
{
    Track track;
    track.sampleRate = rate;
    auto audio = std::make_shared<juce::AudioBuffer<float>> (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio->setSample (c, i, (c == 0 ? 1.0f : -1.0f) * (float) (i + 1) / 10000.0f);

    track.audio = audio;
    return track;
}

struct RangeCase
{
    const char* name;
    teqo::StandaloneClipRange range;
    bool valid;
    double start = 0.0, sourceStart = 0.0, duration = 0.0; // after a valid range
};

void PrintTo (const RangeCase& c, std::ostream* os) { *os << c.name; }

class BackingRange : public testing::TestWithParam<RangeCase>
{
};

// One rule for the saved JSON form and for the timeline's range: both accept and refuse the same
// ranges, and a refused range changes nothing.
TEST_P (BackingRange, RestoreAndSetApplyTheSameRule)
{
    const auto& c = GetParam();
    auto fromJson = trackOf (1000);
    auto fromRange = trackOf (1000);
    fromJson.start = fromRange.start = 7.0;

    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("start", c.range.start);
    object->setProperty ("sourceStart", c.range.sourceStart);
    object->setProperty ("duration", c.range.duration);
    object->setProperty ("trimmed", c.range.trimmed);

    EXPECT_EQ (fromJson.restoreRange (juce::var (object.get())), c.valid);
    EXPECT_EQ (fromRange.setRange (c.range), c.valid);

    for (const auto* track : { &fromJson, &fromRange })
    {
        EXPECT_DOUBLE_EQ (track->start, c.valid ? c.start : 7.0);

        if (c.valid)
        {
            EXPECT_DOUBLE_EQ (track->sourceStart, c.sourceStart);
            EXPECT_DOUBLE_EQ (track->duration, c.duration);
            EXPECT_EQ (track->trimmed, c.range.trimmed);
        }
        else
        {
            EXPECT_EQ (track->duration, -1.0) << "a refused range leaves the track as it was";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, BackingRange,
    testing::Values (
        RangeCase { "Whole", { 0.0, 0.0, 1.0, false }, true, 0.0, 0.0, 1.0 },
        RangeCase { "TrimmedMiddle", { 2.0, 0.25, 0.5, true }, true, 2.0, 0.25, 0.5 },
        RangeCase { "StartRoundsHalfAwayFromZero", { 0.0125, 0.0, 1.0, false }, true, 0.013, 0.0, 1.0 },
        RangeCase { "LessThanOneSampleBeyondTheEndIsClipped", { 0.0, 0.5, 0.5009, false }, true, 0.0, 0.5, 0.5 },
        RangeCase { "OneMoreSampleBeyondIsRefused", { 0.0, 0.5, 0.5011, false }, false },
        RangeCase { "NothingLeftAtTheEnd", { 0.0, 1.0, 0.0005, false }, false },
        RangeCase { "NegativeStart", { -0.001, 0.0, 1.0, false }, false },
        RangeCase { "StartBeyondOneDay", { 86400.5, 0.0, 1.0, false }, false },
        RangeCase { "StartOfExactlyOneDay", { 86400.0, 0.0, 1.0, false }, true, 86400.0, 0.0, 1.0 },
        RangeCase { "NotFiniteStart", { nanSeconds, 0.0, 1.0, false }, false },
        RangeCase { "NegativeSourceStart", { 0.0, -0.5, 0.5, false }, false },
        RangeCase { "ZeroDuration", { 0.0, 0.0, 0.0, false }, false },
        RangeCase { "InfiniteDuration", { 0.0, 0.0, std::numeric_limits<double>::infinity(), false }, false }),
    [] (const testing::TestParamInfo<RangeCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (BackingRangeDefaults, AMissingRangePlaysTheWholeTrackAndNoAudioRefusesEveryRange)
{
    auto track = trackOf (1500);
    ASSERT_TRUE (track.restoreRange (juce::var()));
    EXPECT_EQ (track.start, 0.0);
    EXPECT_EQ (track.sourceStart, 0.0);
    EXPECT_DOUBLE_EQ (track.duration, 1.5);
    EXPECT_FALSE (track.trimmed);

    Track silent;
    EXPECT_FALSE (silent.restoreRange (juce::var()));
    EXPECT_FALSE (silent.setRange ({ 0.0, 0.0, 1.0, false }));
    EXPECT_EQ (silent.effectiveDuration(), 0.0);
}

TEST (BackingTrackState, CarriesTheRangeAndTheAnalysisOnlyWhenAnalysed)
{
    auto track = trackOf (2000);
    track.id = "id-1";
    track.path = "/tmp/a.wav";
    track.name = "Song";
    ASSERT_TRUE (track.setRange ({ 1.0, 0.5, 1.0, true }));

    auto state = track.state();
    EXPECT_EQ (juce::JSON::toString (state, true),
               R"({"id": "id-1", "path": "/tmp/a.wav", "name": "Song", "start": 1.0, "sourceStart": 0.5, "duration": 1.0, "trimmed": true})");
    EXPECT_DOUBLE_EQ (track.end(), 2.0);

    track.analysis = teqo::BackingTrackAnalysis { 98.0, 0.9, 0.5, 3, "min", {}, true };
    state = track.state();
    EXPECT_TRUE (teqo::BackingTrackAnalysis::current (state["analysis"]));
    EXPECT_EQ ((double) state["analysis"]["bpm"], 98.0);
}

// Mixing: the block's samples before the track's start stay as they were, the ramp advances by
// the whole block whether or not the track sounds, and channel counts are mapped.
struct MixCase
{
    const char* name;
    int trackChannels;
    int blockChannels;
    double start;         // seconds
    long long position;   // first sample of the block on the timeline
    int firstSounding;    // block index where the track begins; -1: silent block
    int firstTrackSample; // track sample under firstSounding
    int soundingCount;
};

void PrintTo (const MixCase& c, std::ostream* os) { *os << c.name; }

class BackingMix : public testing::TestWithParam<MixCase>
{
};

TEST_P (BackingMix, AddsTheTrackUnderItsSamplesAndAdvancesTheRampByTheBlock)
{
    const auto& c = GetParam();
    auto track = trackOf (300, c.trackChannels);
    ASSERT_TRUE (track.setRange ({ c.start, 0.1, 0.2, true })); // track samples 100 to 299

    juce::AudioBuffer<float> block (c.blockChannels, 128);
    block.clear();
    Track::GainRamp ramp, expectedRamp;

    for (auto* r : { &ramp, &expectedRamp })
    {
        r->reset (1000);
        r->setCurrentAndTargetValue (0.0f);
        r->setTargetValue (1.0f);
    }

    track.add (block, c.position, &ramp, 0.0f);

    // The ramp value for block index i is the (i + 1)-th step.
    for (int i = 0; i < 128; ++i)
    {
        const auto gain = expectedRamp.getNextValue();
        const auto sounding = c.firstSounding >= 0 && i >= c.firstSounding && i < c.firstSounding + c.soundingCount;
        const auto sample = c.firstTrackSample + (i - c.firstSounding);
        const auto left = (float) (sample + 1) / 10000.0f;
        const auto right = c.trackChannels == 2 ? -left : left;

        for (int ch = 0; ch < c.blockChannels; ++ch)
        {
            const auto expected = ! sounding ? 0.0f
                                : c.blockChannels == 1 ? (c.trackChannels == 2 ? 0.5f * (left + right) : left)
                                : (ch == 0 ? left : right);
            ASSERT_NEAR (block.getSample (ch, i), gain * expected, 1e-7f) << "channel " << ch << ", sample " << i;
        }
    }

    EXPECT_NEAR (ramp.getCurrentValue(), expectedRamp.getCurrentValue(), 1e-6f) << "the ramp advanced by the whole block";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, BackingMix,
    testing::Values (
        MixCase { "BlockBeginsBeforeTheTrack", 2, 2, 0.05, 0, 50, 100, 78 },
        MixCase { "BlockInsideTheTrack", 2, 2, 0.0, 10, 0, 110, 128 },
        MixCase { "BlockOverTheTrimmedEnd", 2, 2, 0.0, 150, 0, 250, 50 },
        MixCase { "BlockAfterTheEnd", 2, 2, 0.0, 200, -1, 0, 0 },
        MixCase { "BlockWhollyBeforeTheTrack", 2, 2, 1.0, 0, -1, 0, 0 },
        MixCase { "MonoOutputTakesTheMeanOfStereo", 2, 1, 0.0, 0, 0, 100, 128 },
        MixCase { "StereoOutputRepeatsAMonoTrack", 1, 2, 0.0, 0, 0, 100, 128 }),
    [] (const testing::TestParamInfo<MixCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (BackingMixFixedGain, WithoutARampTheFixedGainScalesEverySample)
{
    auto track = trackOf (300, 2);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    track.add (block, 0, nullptr, 0.5f);
    EXPECT_FLOAT_EQ (block.getSample (0, 63), 0.5f * 64.0f / 10000.0f);
    EXPECT_FLOAT_EQ (block.getSample (1, 0), -0.5f / 10000.0f);
}

TEST (BackingOverview, HoldsAtMost4096PairsThatAlwaysSpanZero)
{
    for (const auto samples : { 10, 4096, 10000, 1000000 })
    {
        juce::AudioBuffer<float> audio (2, samples);

        for (int i = 0; i < samples; ++i)
        {
            audio.setSample (0, i, 0.25f + 0.5f * (float) (i % 7) / 7.0f); // always above zero
            audio.setSample (1, i, i == samples - 1 ? -0.75f : 0.1f);
        }

        const auto peaks = teqo::backingOverview (audio, [] { return true; });
        const auto block = (samples + 4095) / 4096;
        ASSERT_EQ (peaks.size(), (size_t) ((samples + block - 1) / block)) << samples;
        EXPECT_LE (peaks.size(), 4096u);

        for (const auto& [low, high] : peaks)
        {
            ASSERT_LE (low, 0.0f);
            ASSERT_GE (high, 0.25f);
        }

        EXPECT_EQ (peaks.back().first, -0.75f) << "the last pair covers the last sample";
    }

    juce::AudioBuffer<float> audio (1, 100000);
    audio.clear();
    int asked = 0;
    EXPECT_EQ (teqo::backingOverview (audio, [&asked] { return ++asked <= 3; }).size(), 3u) << "stops when no longer wanted";
}
} // namespace
