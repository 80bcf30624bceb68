#include "processor/playback/StandaloneMicrophoneMonitor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct PreparationCase
{
    const char* name;
    Wrapper wrapper;
    bool worker;
    bool expectMonitor;
};

// Only the standalone program's main instance hears its microphone; preparation and release
// switch monitoring off.
TEST (MicrophoneMonitorPreparation, OnlyTheStandaloneMainInstanceGetsAMonitor)
{
    for (const auto& c : { PreparationCase { "standalone main", Wrapper::wrapperType_Standalone, false, true },
                           PreparationCase { "standalone worker", Wrapper::wrapperType_Standalone, true, false },
                           PreparationCase { "plug-in", Wrapper::wrapperType_VST3, false, false } })
    {
        auto processor = teqo::test::makeProcessor (c.wrapper, c.worker);
        processor->monitorEnabled = true;
        processor->prepareToPlay (48000.0, 512);

        EXPECT_EQ (processor->microphoneMonitor != nullptr, c.expectMonitor) << c.name;
        EXPECT_EQ (processor->monitorPrepared.load(), c.expectMonitor) << c.name;
        EXPECT_FALSE (processor->monitorEnabled.load()) << c.name;

        processor->monitorEnabled = true;
        processor->releaseResources();
        EXPECT_FALSE (processor->monitorPrepared.load()) << c.name;
        EXPECT_FALSE (processor->monitorEnabled.load()) << c.name;
    }
}

struct MonitorCallbackCase
{
    const char* name;
    bool enabled;
    bool routeBlocked;
    bool nonRealtime;
    bool expectMonitorSignal;
};

// The microphone reaches the standalone output only through the monitor, and only while
// monitoring is on, the route is not Bluetooth and the device plays in real time.
TEST (MicrophoneMonitorCallback, AddsTheMonitorToTheOutputWhileItMayRun)
{
    const std::vector<MonitorCallbackCase> cases {
        { "monitoring on", true, false, false, true },
        { "monitoring off", false, false, false, false },
        { "Bluetooth route", true, true, false, false },
        { "offline rendering", true, false, true, false },
    };

    for (const auto& c : cases)
    {
        auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
        processor->prepareToPlay (48000.0, 512);
        processor->setNonRealtime (c.nonRealtime);
        processor->monitorTuningAmount = 0.0f;
        processor->standalonePlaybackVolume = 1.0f;
        processor->monitorRouteBlocked = c.routeBlocked;
        processor->monitorGeneration += 1;
        processor->monitorEnabled = c.enabled;

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 2; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), channel == 0 ? 0.5f : 0.9f, 512);
            processor->processBlock (buffer, midi);
        }

        // Channel 0 of the input, faded in during the first block, on both sides.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_FLOAT_EQ (buffer.getSample (channel, 100), c.expectMonitorSignal ? 0.5f : 0.0f) << c.name << ", channel " << channel;

        processor->releaseResources();
    }
}
} // namespace
