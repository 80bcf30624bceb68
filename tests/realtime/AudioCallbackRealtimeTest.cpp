#include "processor/playback/BackingTrack.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

void fillWithSine (juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            buffer.setSample (channel, sample, std::sin ((float) sample * 0.05f) * 0.5f);
}

// What no block may do: allocate, free, lock or make a call that may block.
void expectNothingThatWaits (const teqo::test::RealtimeCounts& counts)
{
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    EXPECT_EQ (counts.blockingCalls, 0u);
}

struct CallbackCase
{
    const char* name;
    Wrapper wrapper;
    bool worker;
    bool bindToAra;
    bool expectSilence;
};

void PrintTo (const CallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioCallback : public testing::TestWithParam<CallbackCase>
{
};

TEST_P (AudioCallback, NeverAllocatesOrLocksAndLeavesItsBlockFlagClear)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (c.wrapper, c.worker);
    teqo::test::SimulatedDocumentController document;
    if (c.bindToAra)
        processor->bindToARA (document);

    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillWithSine (buffer);
    const juce::AudioBuffer<float> input (buffer);

    teqo::test::RealtimeCounts counts;
    {
        const teqo::test::ScopedRealtimeCheck check;

        for (int block = 0; block < 8; ++block)
        {
            buffer.makeCopyOf (input, true);
            processor->processBlock (buffer, midi);
        }

        counts = check.counts();
    }

    expectNothingThatWaits (counts);
    EXPECT_FALSE (processor->inProcessBlock.load());

    // The standalone program plays its own audio; a host's input passes through.
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f, c.expectSilence);
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    Paths, AudioCallback,
    testing::Values (CallbackCase { "StandaloneMain", Wrapper::wrapperType_Standalone, false, false, true },
                     CallbackCase { "StandaloneWorker", Wrapper::wrapperType_Standalone, true, false, true },
                     CallbackCase { "Vst3Main", Wrapper::wrapperType_VST3, false, false, false },
                     CallbackCase { "Vst3BoundToAra", Wrapper::wrapperType_VST3, false, true, false }),
    [] (const testing::TestParamInfo<CallbackCase>& caseInfo) { return std::string (caseInfo.param.name); });

// Real-time safety over the block sequences a session goes through.
struct RealtimeScenario
{
    const char* name;
    Wrapper wrapper;
    int limitSeconds;          // the take's limit; 301 spools
    bool capture;              // a take runs (standalone) or is armed (host)
    bool automateBlend;        // the host moves "blend" between blocks, as its wrapper does
    std::vector<std::int64_t> hostPositions;
};

void PrintTo (const RealtimeScenario& c, std::ostream* os)
{
    *os << c.name;
}

class RealtimeBlocks : public testing::TestWithParam<RealtimeScenario>
{
};

TEST_P (RealtimeBlocks, NeverAllocateOrLock)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (c.wrapper, false);
    teqo::test::FakePlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 512);
    processor->recordingLimitSeconds = c.limitSeconds;

    // The standalone program mixes a placed backing track into the take's output.
    auto track = std::make_shared<teqo::test::RecordingBackingTrack> (48000.0);

    if (c.wrapper == Wrapper::wrapperType_Standalone)
    {
        processor->backingTrack = track;
        processor->publishBackingPlayback();
    }

    if (c.capture)
    {
        ASSERT_TRUE (processor->prepareCaptureBuffer());

        if (c.wrapper == Wrapper::wrapperType_Standalone)
            processor->enableRecording (true, false);
        else
            processor->captureArmed = true;
    }

    auto* blend = processor->parameters.getParameter ("blend");
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    teqo::test::RealtimeCounts counts;

    // The audio thread of the test: a thread of its own, as in a host. The host's own
    // parameter call between blocks is outside the check (the framework locks there).
    std::thread audio ([&]
    {

        for (int block = 0; block < 64; ++block)
        {
            if (! c.hostPositions.empty())
            {
                teqo::test::HostStep step;
                step.samples = c.hostPositions[(size_t) block % c.hostPositions.size()];
                playHead.position = step.toPosition();
            }

            if (c.automateBlend)
            {
                const auto value = (float) (block % 10) / 10.0f;
                blend->setValue (value);
                blend->sendValueChangedMessageToListeners (value);
            }

            teqo::test::fillRamp (buffer, block * 512);

            {
                const teqo::test::ScopedRealtimeCheck check;
                processor->processBlock (buffer, midi);
                counts += check.counts();
            }

            juce::Thread::sleep (1);
        }
    });
    audio.join();

    expectNothingThatWaits (counts);
    EXPECT_FALSE (processor->inProcessBlock.load());

    if (c.capture && c.wrapper == Wrapper::wrapperType_Standalone)
    {
        EXPECT_EQ (processor->recordBufferLen.load(), 64 * 512);
        EXPECT_NEAR (buffer.getSample (0, 0), processor->standalonePlaybackVolume.load() * teqo::test::RecordingBackingTrack::sampleAt (63 * 512), 1e-6f)
            << "the take's output is the backing track at the playback volume";
    }

    if (c.automateBlend)
    {
        EXPECT_FLOAT_EQ (processor->standaloneClipBlend.load(), 0.3f);
    }

    processor->setPlayHead (nullptr);
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    Sessions, RealtimeBlocks,
    testing::Values (RealtimeScenario { "StandaloneIdle", Wrapper::wrapperType_Standalone, 90, false, false, {} },
                     RealtimeScenario { "StandaloneCapturing", Wrapper::wrapperType_Standalone, 90, true, false, {} },
                     RealtimeScenario { "StandaloneCapturingWhileSpooling", Wrapper::wrapperType_Standalone, 301, true, false, {} },
                     RealtimeScenario { "PlugInIdle", Wrapper::wrapperType_VST3, 90, false, false, { 0, 512, 1024 } },
                     RealtimeScenario { "PlugInRecordingWithTransportJumps", Wrapper::wrapperType_VST3, 90, true, false,
                                        { 0, 512, 1024, 96000, 96512, 100, 612 } },
                     RealtimeScenario { "PlugInSpoolingTake", Wrapper::wrapperType_VST3, 301, true, false, { 0 } },
                     RealtimeScenario { "PlugInBlendAutomation", Wrapper::wrapperType_VST3, 90, false, true, { 0, 512 } },
                     RealtimeScenario { "StandaloneBlendAutomation", Wrapper::wrapperType_Standalone, 90, true, true, {} }),
    [] (const testing::TestParamInfo<RealtimeScenario>& caseInfo) { return std::string (caseInfo.param.name); });

// Hosts automate every parameter from their audio thread; the processor's own listener must
// not allocate there on the first call (the parameter tree's listener list would).
TEST (ParameterAutomation, FromAHostThreadReachesTheProcessorWithoutAllocating)
{
    for (const auto* id : { "blend", "timing", "transpose" })
    {
        auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
        auto* parameter = processor->parameters.getParameter (id);
        processor->workspaceStateChanged = false;
        teqo::test::RealtimeCounts counts;

        std::thread host ([&]
        {
            const teqo::test::ScopedRealtimeCheck check;
            parameter->setValueNotifyingHost (0.25f);
            counts = check.counts();
        });
        host.join();

        EXPECT_EQ (counts.allocations, 0u) << id << ": the first change from another thread";
        EXPECT_TRUE (processor->workspaceStateChanged.load()) << id;

        if (juce::String (id) == "blend")
        {
            EXPECT_FLOAT_EQ (processor->standaloneClipBlend.load(), 0.25f);
        }
    }
}

//==============================================================================
// The modes a host or device can put the callback in, each with the widened check: no
// allocation, lock or blocking call in any block.
struct CallbackMode
{
    const char* name;
    Wrapper wrapper;
    int channels = 2;            // channels of the blocks the host hands over
    int preparedBlock = 512;     // what prepareToPlay was told
    int block = 512;             // what the host then sends
    bool nonRealtime = false;
    std::function<void (AudioPluginAudioProcessor&)> setUp = [] (AudioPluginAudioProcessor&) {};
    // Between two blocks, off the checked region (the host's own thread work).
    std::function<void (AudioPluginAudioProcessor&, int block)> betweenBlocks = [] (AudioPluginAudioProcessor&, int) {};
};

void PrintTo (const CallbackMode& c, std::ostream* os)
{
    *os << c.name;
}

class CallbackModes : public testing::TestWithParam<CallbackMode>
{
};

// A clip of one second of take and result, placed at the host's sample 0, its result heard at
// blend 1: the mixing loop runs over every sample of every block.
void loadClipWithResult (AudioPluginAudioProcessor& processor)
{
    processor.recordBuffer.clear();

    for (int channel = 0; channel < processor.recordBuffer.getNumChannels(); ++channel)
        for (int i = 0; i < 48000; ++i)
            processor.recordBuffer.setSample (channel, i, 0.25f * std::sin ((float) i * 0.01f));

    processor.recordBufferLen = 48000;
    processor.processedBuffer.setSize (2, 48000);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 48000; ++i)
            processor.processedBuffer.setSample (channel, i, 0.5f * std::sin ((float) i * 0.02f));

    processor.processedAvailable = true;
    juce::AudioPlayHead::PositionInfo start;
    start.setTimeInSamples (0);
    start.setTimeInSeconds (0.0);
    processor.startPos = start;
    processor.parameters.getParameter ("blend")->setValueNotifyingHost (1.0f);
}

TEST_P (CallbackModes, NeverAllocateLockOrBlock)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (c.wrapper, false);
    teqo::test::FakePlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, c.preparedBlock);
    processor->setNonRealtime (c.nonRealtime);
    c.setUp (*processor);

    juce::AudioBuffer<float> buffer (c.channels, c.block);
    juce::MidiBuffer midi;
    teqo::test::RealtimeCounts counts;

    std::thread audio ([&]
    {
        for (int block = 0; block < 24; ++block)
        {
            c.betweenBlocks (*processor, block);
            teqo::test::HostStep step;
            step.samples = (std::int64_t) block * c.block;
            playHead.position = step.toPosition();
            teqo::test::fillRamp (buffer, block * c.block);

            const teqo::test::ScopedRealtimeCheck check;
            processor->processBlock (buffer, midi);
            counts += check.counts();
        }
    });
    audio.join();

    expectNothingThatWaits (counts);
    EXPECT_FALSE (processor->inProcessBlock.load());

    processor->setPlayHead (nullptr);
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    Modes, CallbackModes,
    testing::Values (
        CallbackMode { "PlugInBlocksLargerThanPrepared", Wrapper::wrapperType_VST3, 2, 512, 8192 },
        CallbackMode { "StandaloneBlocksLargerThanPrepared", Wrapper::wrapperType_Standalone, 2, 512, 70000, false,
                       [] (AudioPluginAudioProcessor& p) { p.monitorEnabled = true; } },
        CallbackMode { "PlugInMonoBlocksIntoAStereoProcessor", Wrapper::wrapperType_VST3, 1, 512, 512, false, loadClipWithResult },
        CallbackMode { "StandaloneMonoBlocksWhileCapturing", Wrapper::wrapperType_Standalone, 1, 512, 512, false,
                       [] (AudioPluginAudioProcessor& p) { ASSERT_TRUE (p.prepareCaptureBuffer()); p.enableRecording (true, false); } },
        CallbackMode { "PlugInRateChangeBetweenBlocks", Wrapper::wrapperType_VST3, 2, 512, 512, false, loadClipWithResult,
                       [] (AudioPluginAudioProcessor& p, int block) { if (block == 12) p.prepareToPlay (44100.0, 512); } },
        CallbackMode { "PlugInNonRealtimeRendering", Wrapper::wrapperType_VST3, 2, 512, 512, true, loadClipWithResult },
        CallbackMode { "PlugInArmedStartWithoutPreparedBuffers", Wrapper::wrapperType_VST3, 2, 512, 512, false,
                       [] (AudioPluginAudioProcessor& p) { p.captureArmed = true; } },
        CallbackMode { "PlugInAutomationOfAllThreeParameters", Wrapper::wrapperType_VST3, 2, 512, 512, false, loadClipWithResult,
                       [] (AudioPluginAudioProcessor& p, int block)
                       {
                           for (const auto* id : { "blend", "timing", "transpose" })
                               p.parameters.getParameter (id)->setValueNotifyingHost ((float) (block % 7) / 7.0f);
                       } },
        CallbackMode { "PlugInPlayingALoadedClipWithItsResultAtBlendOne", Wrapper::wrapperType_VST3, 2, 512, 512, false, loadClipWithResult }),
    [] (const testing::TestParamInfo<CallbackMode>& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
