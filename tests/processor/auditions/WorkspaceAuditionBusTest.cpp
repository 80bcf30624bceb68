#include "processor/auditions/WorkspaceAuditionBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
constexpr double busRate = 1000.0;
constexpr std::uint64_t ownerA = 1;
constexpr std::uint64_t ownerB = 2;

// Ten samples 1..10 on one channel: a rendered block shows exactly which samples it played.
juce::AudioBuffer<float> busRamp (int channels = 1, int length = 10)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int channel = 0; channel < channels; ++channel)
        for (int sample = 0; sample < length; ++sample)
            audio.setSample (channel, sample, (float) (sample + 1) * (channel == 0 ? 1.0f : 10.0f));

    return audio;
}

struct Bus
{
    Bus() { bus.prepare (busRate); }

    bool startA (double seconds = 0.0, bool play = true) { return bus.start (ownerA, "job-a", busRamp(), busRate, 1.0f, seconds, play); }

    // Renders one block of four samples; the first sample rendered, or 0 when nothing sounded.
    float block()
    {
        juce::AudioBuffer<float> out (1, 4);
        out.clear();
        return bus.render (out, busRate, true) ? out.getSample (0, 0) : 0.0f;
    }

    teqo::WorkspaceAuditionBus bus;
};

struct Expected
{
    juce::String id;
    bool playing;
    double positionSeconds;
};

struct BusStateCase
{
    const char* name;
    std::function<void (Bus&)> steps;
    Expected a;
    float nextBlockStartsWith; // 0: the next block is silent
};

void PrintTo (const BusStateCase& c, std::ostream* os) { *os << c.name; }

class AuditionBusStates : public testing::TestWithParam<BusStateCase>
{
};

TEST_P (AuditionBusStates, ReportAndPlayWhereTheAuditionIs)
{
    const auto& c = GetParam();
    Bus fixture;
    c.steps (fixture);

    const auto status = fixture.bus.status (ownerA);
    EXPECT_EQ (status["id"].toString(), c.a.id);
    EXPECT_EQ ((bool) status["playing"], c.a.playing);
    EXPECT_DOUBLE_EQ ((double) status["positionSeconds"], c.a.positionSeconds);
    EXPECT_FLOAT_EQ (fixture.block(), c.nextBlockStartsWith);
}

INSTANTIATE_TEST_SUITE_P (
    Table, AuditionBusStates,
    testing::Values (
        BusStateCase { "NothingStarted", [] (Bus&) {}, { "", false, 0.0 }, 0.0f },
        BusStateCase { "Started", [] (Bus& b) { b.startA(); }, { "job-a", true, 0.0 }, 1.0f },
        BusStateCase { "StartedAtASecondPosition", [] (Bus& b) { b.startA (0.003); }, { "job-a", true, 0.003 }, 4.0f },
        BusStateCase { "OneBlockPlayed", [] (Bus& b) { b.startA(); b.block(); }, { "job-a", true, 0.004 }, 5.0f },
        BusStateCase { "PausedAfterABlock", [] (Bus& b) { b.startA(); b.block(); b.bus.pause (ownerA, {}); }, { "job-a", false, 0.004 }, 0.0f },
        BusStateCase { "PausedThenRestartedWhereItStopped",
                    [] (Bus& b) { b.startA(); b.block(); b.bus.pause (ownerA, {}); b.startA (b.bus.status (ownerA)["positionSeconds"]); },
                    { "job-a", true, 0.004 }, 5.0f },
        BusStateCase { "PlayedToTheEnd", [] (Bus& b) { b.startA(); b.block(); b.block(); b.block(); }, { "job-a", false, 0.010 }, 0.0f },
        BusStateCase { "FinishedAndStartedAgain", [] (Bus& b) { b.startA(); for (int i = 0; i < 3; ++i) b.block(); b.startA(); }, { "job-a", true, 0.0 }, 1.0f },
        BusStateCase { "StartBeyondTheEnd", [] (Bus& b) { b.startA (5.0); }, { "job-a", false, 0.010 }, 0.0f },
        BusStateCase { "StartedPaused", [] (Bus& b) { b.startA (0.002, false); }, { "job-a", false, 0.002 }, 0.0f },
        BusStateCase { "PauseWithAnotherOwnersCallDoesNothing", [] (Bus& b) { b.startA(); b.bus.pause (ownerB, {}); }, { "job-a", true, 0.0 }, 1.0f },
        BusStateCase { "PauseWithAnotherPrefixDoesNothing", [] (Bus& b) { b.startA(); b.bus.pause (ownerA, "library-demo:"); }, { "job-a", true, 0.0 }, 1.0f },
        BusStateCase { "StolenByAnotherOwner",
                    [] (Bus& b) { b.startA(); b.bus.start (ownerB, "library-demo:x", busRamp(), busRate, 2.0f, 0.0, true); },
                    { "", false, 0.0 }, 2.0f },
        BusStateCase { "StoppedOwner", [] (Bus& b) { b.startA(); b.bus.stopOwner (ownerA); }, { "job-a", false, 0.0 }, 0.0f },
        BusStateCase { "StoppedThenStartedAgain", [] (Bus& b) { b.startA(); b.bus.stopOwner (ownerA); b.startA(); }, { "job-a", true, 0.0 }, 1.0f },
        BusStateCase { "GainChangeKeepsThePosition", [] (Bus& b) { b.startA(); b.block(); b.bus.setGain (ownerA, 2.0f); }, { "job-a", true, 0.004 }, 10.0f },
        BusStateCase { "SameRatePreparedKeepsPlaying", [] (Bus& b) { b.startA(); b.block(); b.bus.prepare (busRate); }, { "job-a", true, 0.004 }, 5.0f },
        BusStateCase { "NewRatePausesAtThePosition",
                    [] (Bus& b) { b.startA(); b.block(); b.bus.prepare (2 * busRate); b.bus.prepare (busRate); },
                    { "job-a", false, 0.004 }, 0.0f },
        BusStateCase { "RefusedAtAnotherRate",
                    [] (Bus& b) { b.bus.start (ownerA, "job-a", busRamp(), 2 * busRate, 1.0f, 0.0, true); }, { "", false, 0.0 }, 0.0f },
        BusStateCase { "RefusedWithANonFiniteStart",
                    [] (Bus& b) { b.startA (std::numeric_limits<double>::quiet_NaN()); }, { "", false, 0.0 }, 0.0f }),
    [] (const testing::TestParamInfo<BusStateCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (AuditionBus, ARefusedStartSaysSoAndAnAcceptedOneToo)
{
    Bus fixture;
    EXPECT_FALSE (fixture.bus.start (ownerA, "x", busRamp(), 44100.0, 1.0f, 0.0, true));
    EXPECT_FALSE (fixture.bus.start (ownerA, "x", busRamp(), busRate, 1.0f, std::numeric_limits<double>::infinity(), true));
    EXPECT_TRUE (fixture.startA());
}

TEST (AuditionBus, ADeviceAtAnotherRateOrADisabledRenderLeavesTheBlockAlone)
{
    Bus fixture;
    fixture.startA();
    juce::AudioBuffer<float> out (1, 4);
    out.clear();
    out.setSample (0, 0, 0.5f);

    EXPECT_FALSE (fixture.bus.render (out, 2 * busRate, true));
    EXPECT_FALSE (fixture.bus.render (out, busRate, false));
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f);

    // Nothing was consumed meanwhile.
    EXPECT_FLOAT_EQ (fixture.block(), 1.0f);
}

TEST (AuditionBus, TheLastBlockPlaysTheRestAndSilenceAfterIt)
{
    Bus fixture;
    fixture.startA (0.008);
    juce::AudioBuffer<float> out (1, 4);
    out.clear();

    ASSERT_TRUE (fixture.bus.render (out, busRate, true));
    EXPECT_FLOAT_EQ (out.getSample (0, 1), 10.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 2), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 3), 0.0f);
}

struct ChannelCase
{
    const char* name;
    int outputChannels;
    int audioChannels;
    std::vector<float> firstSamples; // per output channel, gain 1
};

void PrintTo (const ChannelCase& c, std::ostream* os) { *os << c.name; }

class AuditionBusChannels : public testing::TestWithParam<ChannelCase>
{
};

TEST_P (AuditionBusChannels, MapAuditionChannelsOntoTheOutput)
{
    const auto& c = GetParam();
    Bus fixture;
    ASSERT_TRUE (fixture.bus.start (ownerA, "x", busRamp (c.audioChannels), busRate, 1.0f, 0.0, true));

    juce::AudioBuffer<float> out (c.outputChannels, 4);
    out.clear();
    ASSERT_TRUE (fixture.bus.render (out, busRate, true));

    for (int channel = 0; channel < c.outputChannels; ++channel)
        EXPECT_FLOAT_EQ (out.getSample (channel, 0), c.firstSamples[(size_t) channel]) << "channel " << channel;
}

// Channel 0 of the fixture holds 1, channel 1 holds 10.
INSTANTIATE_TEST_SUITE_P (
    Table, AuditionBusChannels,
    testing::Values (ChannelCase { "MonoToMono", 1, 1, { 1.0f } },
                     ChannelCase { "MonoToStereo", 2, 1, { 1.0f, 1.0f } },
                     ChannelCase { "StereoToStereo", 2, 2, { 1.0f, 10.0f } },
                     ChannelCase { "StereoToMonoAtHalfGainEach", 1, 2, { 5.5f } },
                     ChannelCase { "StereoToThreeChannels", 3, 2, { 1.0f, 10.0f, 10.0f } }),
    [] (const testing::TestParamInfo<ChannelCase>& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace

namespace
{
// The audio thread publishes where it played while the message thread reports it; ThreadSanitizer
// sees any of those values that is not an atomic.
TEST (AuditionBusThreads, ThePlayedPositionIsReadWhileTheAudioThreadPlays)
{
    Bus fixture;
    ASSERT_TRUE (fixture.bus.start (ownerA, "job-a", busRamp (1, 100000), busRate, 1.0f, 0.0, true));

    std::atomic<bool> finished { false };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> out (1, 4);

        for (int block = 0; block < 20000; ++block)
        {
            out.clear();
            fixture.bus.render (out, busRate, true);
        }

        finished.store (true);
    });

    double last = 0.0;
    bool wentBack = false;

    while (! finished.load())
    {
        const auto position = (double) fixture.bus.status (ownerA)["positionSeconds"];
        wentBack = wentBack || position < last;
        last = position;
    }

    audioThread.join();
    EXPECT_FALSE (wentBack);
    EXPECT_GT ((double) fixture.bus.status (ownerA)["positionSeconds"], 0.0);
}
} // namespace
