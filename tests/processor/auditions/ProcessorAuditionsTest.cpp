#include "processor/auditions/ProcessorAuditions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double auditionRate = 8000.0;

juce::AudioBuffer<float> constantAudition (float value, int length = 16, int channels = 1)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::fill (audio.getWritePointer (channel), value, length);

    return audio;
}

struct Player
{
    explicit Player (std::uint64_t owner = 1) : auditions (owner) { auditions.prepare (auditionRate); }

    bool startPreview (const juce::String& id, double startSeconds = 0.0, juce::AudioBuffer<float> audio = constantAudition (0.5f))
    {
        auto prepared = auditions.preparePreview (audio, auditionRate, startSeconds, auditionRate);
        return prepared.has_value() && auditions.startPreview (std::move (*prepared), id, startSeconds, true, 0.25f);
    }

    // One block of four samples; its first sample, or NaN when the block was not rendered.
    float block (teqo::AuditionBlockers blockers = {}, teqo::ProcessorAuditions::VolumeRamp* ramp = nullptr)
    {
        juce::AudioBuffer<float> out (1, 4);
        out.clear();
        return auditions.render (out, auditionRate, blockers, ramp, 0.25f, resetPending) ? out.getSample (0, 0)
                                                                                   : std::numeric_limits<float>::quiet_NaN();
    }

    bool playing() const { return (bool) auditions.status()["playing"]; }

    std::atomic<bool> resetPending { true };
    teqo::ProcessorAuditions auditions;
};

struct AuditionPreviewCase
{
    const char* name;
    double sourceRate;
    int channels;
    int length;
    double startSeconds;
    int expectedLength; // -1: refused
};

void PrintTo (const AuditionPreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewAudio : public testing::TestWithParam<AuditionPreviewCase>
{
};

TEST_P (PreviewAudio, IsRefusedOrConvertedToTheDeviceRate)
{
    const auto& c = GetParam();
    const teqo::ProcessorAuditions auditions (1);
    const auto prepared = auditions.preparePreview (constantAudition (0.5f, c.length, c.channels), c.sourceRate, c.startSeconds, 48000.0);

    if (c.expectedLength < 0)
    {
        EXPECT_FALSE (prepared.has_value());
        return;
    }

    ASSERT_TRUE (prepared.has_value());
    EXPECT_EQ (prepared->sampleRate, 48000.0);
    EXPECT_EQ (prepared->audio.getNumSamples(), c.expectedLength);
    EXPECT_EQ (prepared->audio.getNumChannels(), c.channels);
}

INSTANTIATE_TEST_SUITE_P (
    Table, PreviewAudio,
    testing::Values (AuditionPreviewCase { "SameRateIsKept", 48000.0, 2, 100, 0.0, 100 },
                     AuditionPreviewCase { "LowerRateIsConvertedRoundingUp", 44100.0, 1, 441, 0.0, 480 },
                     AuditionPreviewCase { "OddLengthRoundsUp", 44100.0, 1, 1, 0.0, 2 },
                     AuditionPreviewCase { "RateBelow8000", 7999.0, 1, 100, 0.0, -1 },
                     AuditionPreviewCase { "RateAbove384000", 384001.0, 1, 100, 0.0, -1 },
                     AuditionPreviewCase { "NotANumberRate", std::numeric_limits<double>::quiet_NaN(), 1, 100, 0.0, -1 },
                     AuditionPreviewCase { "ThreeChannels", 48000.0, 3, 100, 0.0, -1 },
                     AuditionPreviewCase { "NoSamples", 48000.0, 1, 0, 0.0, -1 },
                     AuditionPreviewCase { "NegativeStart", 48000.0, 1, 100, -0.001, -1 },
                     AuditionPreviewCase { "InfiniteStart", 48000.0, 1, 100, std::numeric_limits<double>::infinity(), -1 }),
    [] (const testing::TestParamInfo<AuditionPreviewCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (ProcessorAuditions, APreviewPlaysOnTheOwnBusAtFullGainAndReportsItsPosition)
{
    Player player;
    ASSERT_TRUE (player.startPreview ("clone-reference", 0.001));

    EXPECT_FLOAT_EQ (player.block(), 0.5f);
    const auto status = player.auditions.status();
    EXPECT_EQ (status["id"].toString(), "clone-reference");
    EXPECT_TRUE ((bool) status["playing"]);
    EXPECT_DOUBLE_EQ ((double) status["positionSeconds"], 12.0 / auditionRate);
    EXPECT_DOUBLE_EQ ((double) status["durationSeconds"], 16.0 / auditionRate);
}

TEST (ProcessorAuditions, APreviewStartedAtItsEndIsTakenButSilent)
{
    Player player;
    EXPECT_TRUE (player.startPreview ("clone-reference", 10.0));
    EXPECT_FALSE (player.playing());
    EXPECT_TRUE (std::isnan (player.block()));
}

TEST (ProcessorAuditions, AnyBlockerSilencesTheOwnBusWithoutMovingIt)
{
    for (auto blocker : { &teqo::AuditionBlockers::processing, &teqo::AuditionBlockers::recordData,
                          &teqo::AuditionBlockers::standaloneRecordStarting, &teqo::AuditionBlockers::captureArmed,
                          &teqo::AuditionBlockers::recordRequested, &teqo::AuditionBlockers::offline })
    {
        Player player;
        ASSERT_TRUE (player.startPreview ("vocal-preview"));
        teqo::AuditionBlockers blockers;
        blockers.*blocker = true;

        EXPECT_TRUE (std::isnan (player.block (blockers)));
        EXPECT_DOUBLE_EQ ((double) player.auditions.status()["positionSeconds"], 0.0);
        EXPECT_FLOAT_EQ (player.block(), 0.5f);
    }
}

TEST (ProcessorAuditions, TheVolumeRampJumpsOnAResetAndThenGlides)
{
    Player player;
    ASSERT_TRUE (player.startPreview ("vocal-preview", 0.0, constantAudition (1.0f, 64)));
    teqo::ProcessorAuditions::VolumeRamp ramp;
    ramp.reset (8);
    ramp.setCurrentAndTargetValue (1.0f);

    EXPECT_FLOAT_EQ (player.block ({}, &ramp), 0.25f);
    EXPECT_FALSE (player.resetPending.load());

    // A later volume change glides from where the ramp is.
    juce::AudioBuffer<float> out (2, 8);
    ramp.setCurrentAndTargetValue (0.25f);
    ASSERT_TRUE (player.auditions.render (out, auditionRate, {}, &ramp, 1.0f, player.resetPending));
    EXPECT_GT (out.getSample (0, 0), 0.25f);
    EXPECT_LT (out.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (0, 7), 1.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 7), 1.0f);
}

struct PauseCase
{
    const char* name;
    const char* playingId;
    const char* pausedPrefix;
    bool stillPlaying;
};

void PrintTo (const PauseCase& c, std::ostream* os) { *os << c.name; }

class PauseByPrefix : public testing::TestWithParam<PauseCase>
{
};

TEST_P (PauseByPrefix, PausesOnlyTheMatchingAudition)
{
    const auto& c = GetParam();

    for (const auto shared : { false, true })
    {
        Player player;
        auto bus = std::make_shared<teqo::WorkspaceAuditionBus>();

        if (shared)
        {
            player.auditions.useSharedBus (bus);
            player.auditions.prepare (auditionRate);
        }

        ASSERT_TRUE (player.startPreview (c.playingId));
        player.auditions.pauseMatching (c.pausedPrefix);
        EXPECT_EQ (player.playing(), c.stillPlaying) << (shared ? "shared bus" : "own bus");
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, PauseByPrefix,
    testing::Values (PauseCase { "EveryDemo", "library-demo:voice-7", "library-demo:", false },
                     PauseCase { "ThatDemo", "library-demo:voice-7", "library-demo:voice-7", false },
                     PauseCase { "AnotherDemo", "library-demo:voice-7", "library-demo:voice-8", true },
                     PauseCase { "DemoPauseLeavesTheVocalPreview", "vocal-preview", "library-demo:", true },
                     PauseCase { "DemoPauseLeavesAJob", "job-1", "library-demo:", true },
                     PauseCase { "ReferencePause", "clone-reference", "clone-reference", false },
                     PauseCase { "ReferencePauseLeavesADemo", "library-demo:voice-7", "clone-reference", true }),
    [] (const testing::TestParamInfo<PauseCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (ProcessorAuditions, AJobResumesWherePausedAndRestartsOnceFinished)
{
    Player player;
    ASSERT_TRUE (player.auditions.startJob ("job-1", constantAudition (0.5f, 8), auditionRate));
    player.block();
    player.auditions.pauseAll();
    EXPECT_FALSE (player.playing());

    ASSERT_TRUE (player.auditions.startJob ("job-1", constantAudition (0.5f, 8), auditionRate));
    EXPECT_DOUBLE_EQ ((double) player.auditions.status()["positionSeconds"], 4.0 / auditionRate);
    player.block();
    EXPECT_FALSE (player.playing()); // played to its end

    ASSERT_TRUE (player.auditions.startJob ("job-1", constantAudition (0.5f, 8), auditionRate));
    EXPECT_DOUBLE_EQ ((double) player.auditions.status()["positionSeconds"], 0.0);

    // Another job starts at its beginning.
    player.block();
    ASSERT_TRUE (player.auditions.startJob ("job-2", constantAudition (0.5f, 8), auditionRate));
    EXPECT_DOUBLE_EQ ((double) player.auditions.status()["positionSeconds"], 0.0);
}

TEST (ProcessorAuditions, ForgettingTouchesOnlyTheNamedAudition)
{
    Player player;
    ASSERT_TRUE (player.startPreview ("library-demo:voice-7"));
    player.auditions.forget ("vocal-preview");
    EXPECT_TRUE (player.playing());

    ASSERT_TRUE (player.startPreview ("vocal-preview"));
    player.auditions.forget ("vocal-preview");
    EXPECT_EQ (player.auditions.status()["id"].toString(), "");
    EXPECT_FALSE (player.playing());
    EXPECT_TRUE (player.auditions.buffer.isEmpty());
}

TEST (ProcessorAuditions, ASharedBusCarriesOneOwnersAuditionAtThePlaybackVolume)
{
    auto bus = std::make_shared<teqo::WorkspaceAuditionBus>();
    Player first (1), second (2);
    first.auditions.useSharedBus (bus);
    second.auditions.useSharedBus (bus);
    first.auditions.prepare (auditionRate);

    ASSERT_TRUE (first.startPreview ("vocal-preview"));
    EXPECT_FLOAT_EQ (first.block(), 0.5f * 0.25f);

    // The other processor steals the bus.
    ASSERT_TRUE (second.startPreview ("library-demo:voice-7"));
    EXPECT_EQ (first.auditions.status()["id"].toString(), "");
    EXPECT_FALSE (first.playing());
    EXPECT_TRUE (second.playing());

    // A take in the second processor stops its own audition on the shared bus.
    teqo::AuditionBlockers recording;
    recording.recordData = true;
    EXPECT_TRUE (std::isnan (second.block (recording)));
    EXPECT_FALSE (second.playing());

    // While a host renderer plays the bus, the processors leave their output alone.
    ASSERT_TRUE (second.startPreview ("library-demo:voice-7"));
    bus->hostRenderers.store (1);
    EXPECT_TRUE (std::isnan (second.block()));
    bus->hostRenderers.store (0);
    EXPECT_FLOAT_EQ (second.block(), 0.5f * 0.25f);
}

TEST (ProcessorAuditions, PreparationLeavesASharedBusAloneWhileAHostRendererPlaysIt)
{
    auto bus = std::make_shared<teqo::WorkspaceAuditionBus>();
    teqo::ProcessorAuditions auditions (1);
    auditions.useSharedBus (bus);

    auditions.prepare (48000.0);
    EXPECT_EQ (bus->preparedSampleRate(), 48000.0);

    bus->hostRenderers.store (1);
    auditions.prepare (96000.0);
    EXPECT_EQ (bus->preparedSampleRate(), 48000.0);
}
} // namespace
