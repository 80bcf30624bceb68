#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"

#include <gtest/gtest.h>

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

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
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
                const auto blockCounts = check.counts();
                counts.allocations += blockCounts.allocations;
                counts.deallocations += blockCounts.deallocations;
                counts.locks += blockCounts.locks;
            }

            juce::Thread::sleep (1);
        }
    });
    audio.join();

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    EXPECT_FALSE (processor->inProcessBlock.load());

    if (c.capture && c.wrapper == Wrapper::wrapperType_Standalone)
    {
        EXPECT_EQ (processor->recordBufferLen.load(), 64 * 512);
        EXPECT_EQ (track->calls.load(), 64);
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

TEST (BlendAutomation, FromAHostThreadReachesTheAudioThreadWithoutAllocating)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    auto* blend = processor->parameters.getParameter ("blend");
    teqo::test::RealtimeCounts counts;

    std::thread host ([&]
    {
        const teqo::test::ScopedRealtimeCheck check;
        blend->setValueNotifyingHost (0.25f);
        counts = check.counts();
    });
    host.join();

    EXPECT_EQ (counts.allocations, 0u) << "the first change from another thread";
    EXPECT_FLOAT_EQ (processor->standaloneClipBlend.load(), 0.25f);
    EXPECT_TRUE (processor->workspaceStateChanged.load());
}
} // namespace
