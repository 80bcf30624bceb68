#include "processor/playback/BackingTrack.h"
#include "processor/playback/StandaloneMicrophoneMonitor.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr double monitorRate = 48000.0;
constexpr int monitorBlockSize = 128;

// A sung A3 with the lane's every effect on: the tuning detects a pitch and runs its grains,
// the reverb and the echo both ring.
teqo::VocalLaneSettings wetLane()
{
    teqo::VocalLaneSettings lane;
    lane.reverb = 0.5f;
    lane.delay = 0.5f;
    lane.feedback = 0.6f;
    return lane;
}

void fillWithVoice (juce::AudioBuffer<float>& buffer, std::int64_t offset)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 226.0 * (double) (offset + i) / monitorRate));
}

void expectClean (const teqo::test::RealtimeCounts& counts, const char* what)
{
    EXPECT_EQ (counts.allocations, 0u) << what;
    EXPECT_EQ (counts.deallocations, 0u) << what;
    EXPECT_EQ (counts.locks, 0u) << what;
    EXPECT_EQ (counts.blockingCalls, 0u) << what;
}

// Each piece on its own, over every path: processing, a reset, a restart of the monitor.
TEST (MonitorAndLaneEffects, NeverAllocateOrLockOnTheirOwn)
{
    teqo::StandaloneVocalEffects effects;
    effects.prepare (monitorRate, wetLane());
    teqo::StandaloneMonitorTuning tuning (monitorRate);
    teqo::StandaloneMicrophoneMonitor monitor;
    monitor.prepare (monitorRate, monitorBlockSize, wetLane());

    teqo::StandaloneMicrophoneMonitor::Block block;
    block.shouldRun = true;
    block.generation = 1;
    block.tuningAmount = 1.0f;
    block.lane = wetLane();

    juce::AudioBuffer<float> buffer (2, monitorBlockSize);
    teqo::test::ScopedRealtimeCheck check;

    for (int i = 0; i < 400; ++i)
    {
        fillWithVoice (buffer, i * monitorBlockSize);
        monitor.process (buffer, block);
        tuning.process (buffer.getWritePointer (0), monitorBlockSize, 1.0f, 0, 1);
        effects.process (buffer, wetLane(), i < 300 ? monitorBlockSize : 0);

        if (i == 200)
        {
            effects.reset (wetLane());
            block.generation = 2;
        }
    }

    const auto counts = check.disarm();
    expectClean (counts, "monitor, tuning and effects");
    EXPECT_TRUE (tuning.isEngineRunning()) << "the grains ran";
}

struct MonitorScenario
{
    const char* name;
    bool capture;
};

void PrintTo (const MonitorScenario& c, std::ostream* os)
{
    *os << c.name;
}

class StandaloneMonitorBlocks : public testing::TestWithParam<MonitorScenario>
{
};

// The standalone callback with the monitor, live tuning, the lane effects and the backing
// track, switched off and on again on the way.
TEST_P (StandaloneMonitorBlocks, NeverAllocateOrLock)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (monitorRate, monitorBlockSize);
    processor->standaloneVocalLane.store (wetLane());
    processor->monitorTuningAmount = 1.0f;
    processor->monitorGeneration += 1;
    processor->monitorEnabled = true;

    auto track = std::make_shared<teqo::test::RecordingBackingTrack> (monitorRate);
    processor->backingTrack = track;
    processor->publishBackingPlayback();

    if (c.capture)
    {
        ASSERT_TRUE (processor->prepareCaptureBuffer());
        processor->enableRecording (true, false);
    }

    teqo::test::RealtimeCounts counts;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, monitorBlockSize);
        juce::MidiBuffer midi;
        teqo::test::ScopedRealtimeCheck check;

        for (int block = 0; block < 400; ++block)
        {
            if (block == 200)
                processor->monitorEnabled = false;

            if (block == 210)
            {
                processor->monitorGeneration += 1;
                processor->monitorEnabled = true;
            }

            fillWithVoice (buffer, block * monitorBlockSize);
            processor->processBlock (buffer, midi);
        }

        counts = check.disarm();
    });
    audio.join();

    expectClean (counts, c.name);
    ASSERT_NE (processor->microphoneMonitor, nullptr);
    EXPECT_TRUE (processor->microphoneMonitor->isActive());
    EXPECT_TRUE (processor->microphoneMonitor->getTuning()->isEngineRunning()) << "the grains ran";
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Sessions, StandaloneMonitorBlocks,
                          testing::Values (MonitorScenario { "Monitoring", false }, MonitorScenario { "MonitoringWhileCapturing", true }),
                          [] (const testing::TestParamInfo<MonitorScenario>& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
