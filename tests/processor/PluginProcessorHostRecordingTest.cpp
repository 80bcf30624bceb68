#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using teqo::test::HostStep;

constexpr double hostRecordingRate = 48000.0;
constexpr int hostRecordingBlockSize = 512;
constexpr double quarterSamples = 24000.0; // at 120 BPM and 48 kHz

HostStep at (std::int64_t samples)
{
    HostStep step;
    step.samples = samples;
    return step;
}

HostStep musical (std::int64_t samples, double bpm = 120.0)
{
    auto step = at (samples);
    step.bpm = bpm;
    step.ppq = (double) samples / quarterSamples;
    return step;
}

HostStep looping (HostStep step, double loopEndSamples)
{
    step.looping = true;
    step.loopStart = 0.0;
    step.loopEnd = loopEndSamples / quarterSamples;
    return step;
}

HostStep stopped (std::int64_t samples)
{
    auto step = at (samples);
    step.playing = false;
    return step;
}

HostStep withoutPosition()
{
    HostStep step;
    step.present = false;
    return step;
}

HostStep secondsOnly (double seconds)
{
    HostStep step;
    step.seconds = seconds;
    return step;
}

struct HostSequence
{
    const char* name;
    std::vector<HostStep> steps;
    std::int64_t expectCaptured;
    bool expectRecording;
    bool expectFinishPending;
    std::optional<std::int64_t> expectStart;
    std::optional<std::int64_t> nextClip = std::nullopt;
};

void PrintTo (const HostSequence& c, std::ostream* os)
{
    *os << c.name;
}

class HostRecording : public testing::TestWithParam<HostSequence>
{
protected:
    // A plug-in instance armed for a take, with a scripted play head.
    void SetUp() override
    {
        processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
        processor->prepareToPlay (hostRecordingRate, hostRecordingBlockSize);
        processor->setPlayHead (&playHead);
        ASSERT_TRUE (processor->prepareCaptureBuffer());
        processor->captureArmed = true;
    }

    void TearDown() override
    {
        processor->setPlayHead (nullptr);
        processor->takeView = nullptr;
    }

    void play (const std::vector<HostStep>& steps)
    {
        juce::AudioBuffer<float> block (2, hostRecordingBlockSize);
        juce::MidiBuffer midi;

        for (const auto& step : steps)
        {
            playHead.position = step.present ? juce::Optional<juce::AudioPlayHead::PositionInfo> (step.toPosition()) : juce::nullopt;
            teqo::test::fillRamp (block, step.samples.value_or (0));
            processor->processBlock (block, midi);
        }
    }

    teqo::test::FakePlayHead playHead;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
};

TEST_P (HostRecording, StartsStopsAndCutsTheTakeAsTheTransportMoves)
{
    const auto& c = GetParam();
    if (c.nextClip.has_value())
    {
        auto timeline = std::make_unique<teqo::test::RecordingTimeline>();
        timeline->nextClip = c.nextClip;
        processor->captureTimeline = std::move (timeline);
    }

    play (c.steps);

    EXPECT_EQ (processor->recordBufferLen.load(), c.expectCaptured);
    EXPECT_EQ (processor->recordData.load(), c.expectRecording);
    EXPECT_EQ (processor->dawTakeFinishPending.load(), c.expectFinishPending);

    if (c.expectStart.has_value())
    {
        ASSERT_TRUE (processor->startPos.hasValue());
        EXPECT_EQ (*processor->startPos->getTimeInSamples(), *c.expectStart);
        EXPECT_DOUBLE_EQ (*processor->startPos->getTimeInSeconds(), (double) *c.expectStart / hostRecordingRate);
        EXPECT_EQ (processor->captureStartSample.load(), *c.expectStart);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Transport, HostRecording,
    testing::Values (
        HostSequence { "PlayingCapturesEveryBlockFromTheFirst", { at (0), at (512), at (1024) }, 1536, true, false, 0 },
        HostSequence { "StopEndsWithoutCapturingThatBlock", { at (0), at (512), stopped (1024) }, 1024, false, true, 0 },
        HostSequence { "ArmedWhileStoppedStaysArmed", { stopped (0), stopped (0) }, 0, false, false, std::nullopt },
        HostSequence { "ForwardJumpEnds", { at (0), at (512), at (1025), at (5000) }, 1536, false, true, 0 },
        HostSequence { "BackwardMoveEnds", { at (4800), at (5312), at (100) }, 1024, false, true, 4800 },
        HostSequence { "LoopEndCutsTheBlock", { looping (musical (0), 712), looping (musical (512), 712) }, 712, false, true, 0 },
        HostSequence { "TempoChangeContinues", { musical (0, 120.0), musical (512, 121.0), musical (1024, 121.0) }, 1536, true, false, 0 },
        HostSequence { "LoopingInPlaceEnds", { looping (musical (0), 96000), looping (musical (0), 96000) }, 512, false, true, 0 },
        HostSequence { "NextClipCutsTheTake", { at (10000), at (10512), at (11024) }, 1000, false, true, 10000, 11000 },
        HostSequence { "LosingThePositionEnds", { at (0), withoutPosition() }, 512, false, true, 0 },
        HostSequence { "SecondsGiveTheStartSample", { secondsOnly (1.0) }, 512, true, false, 48000 }),
    [] (const testing::TestParamInfo<HostSequence>& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (HostRecording, AFinishedTakeIsSavedPlacedAndShown)
{
    auto* timeline = new teqo::test::RecordingTimeline();
    processor->captureTimeline.reset (timeline);
    teqo::test::RecordingTakeView view;
    processor->takeView = &view;

    play ({ at (0), at (512), stopped (1024) });
    const auto generation = processor->takeGeneration.load();

    // A finish request of an older take does nothing.
    processor->finishDawCapture (generation - 1);
    EXPECT_TRUE (processor->dawTakeFinishPending.load());

    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->dawTakeFinishPending.load(); }));
    EXPECT_TRUE (juce::File (processor->userRecordingFilePath).existsAsFile());
    EXPECT_EQ (timeline->calls.back(), "saveActive");
    EXPECT_NE (std::find (view.calls.begin(), view.calls.end(), "takeFinished host"), view.calls.end());
    EXPECT_FALSE (processor->captureArmed.load());
    EXPECT_EQ (processor->recordBufferLen.load(), 1024);
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->isCaptureServiceRunning(); }))
        << "the service stops once no take needs it";
}

TEST_F (HostRecording, SavingOnAHostThreadFinishesTheTakeWithoutLosingIt)
{
    auto* timeline = new teqo::test::RecordingTimeline();
    processor->captureTimeline.reset (timeline);
    play ({ at (0), at (512) });
    ASSERT_TRUE (processor->recordData.load());

    const auto clipBefore = processor->workspace.getClipId();
    juce::MemoryBlock saved;

    // The take is finished and stored on the host thread; the begin work of the take (a new
    // workspace source) belongs to the message thread and never runs on the host's.
    const auto reported = teqo::test::assertionsDuring ([&]
    {
        std::thread host ([&] { processor->getStateInformation (saved); });
        host.join();
    });

    EXPECT_EQ (reported, "");
    EXPECT_FALSE (processor->recordData.load());
    EXPECT_EQ (processor->recordBufferLen.load(), 1024);
    const auto takeFile = processor->userRecordingFilePath.get();
    EXPECT_TRUE (juce::File (takeFile).existsAsFile()) << "written on the host thread";
    EXPECT_GT (saved.getSize(), 0u);
    EXPECT_TRUE (timeline->calls.empty() || timeline->calls.back() != "saveActive") << "the timeline is the message thread's";
    EXPECT_EQ (processor->workspace.getClipId(), clipBefore);

    // There the begin work runs first, then the take is placed as the new clip, its file kept.
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! timeline->calls.empty() && timeline->calls.back() == "saveActive"; }));
    EXPECT_NE (processor->workspace.getClipId(), clipBefore);
    EXPECT_EQ (processor->userRecordingFilePath.get(), takeFile);
    EXPECT_FALSE (processor->dawTakeBeginPending.load());
}

TEST_F (HostRecording, AnUnusableProductFolderKeepsTheTakeAndThePlugInAlive)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (documents.createDirectory());
    ASSERT_TRUE (documents.getChildFile ("Teqo").replaceWithText ("not a folder"));

    play ({ at (0), stopped (512) });
    processor->finishDawCapture();

    EXPECT_EQ (processor->userRecordingFilePath.get(), "");
    EXPECT_EQ (processor->statusMessage, "Your recording is ready, but could not be saved locally.");
    EXPECT_EQ (processor->recordBufferLen.load(), 512);
}

TEST_F (HostRecording, OfflineRenderNeverStartsATakeAndBlendsTheClipIn)
{
    processor->setNonRealtime (true);
    play ({ at (0) });
    EXPECT_EQ (processor->recordBufferLen.load(), 0);
    EXPECT_TRUE (processor->captureArmed.load());

    // A take of 0.25 at 1000..2000 and a result of 0.75, blended half and half.
    processor->captureArmed = false;
    processor->setNonRealtime (false);
    processor->enableRecording (true, true);
    juce::AudioPlayHead::PositionInfo start;
    start.setTimeInSamples (1000);
    processor->startPos = start;
    for (int channel = 0; channel < processor->recordBuffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (processor->recordBuffer.getWritePointer (channel), 0.25f, 1000);
    processor->recordBufferLen = 1000;
    processor->processedBuffer.setSize (1, 1000);
    juce::FloatVectorOperations::fill (processor->processedBuffer.getWritePointer (0), 0.75f, 1000);
    processor->processedAvailable = true;
    processor->parameters.getParameter ("blend")->setValueNotifyingHost (0.5f);
    processor->prepareToPlay (hostRecordingRate, hostRecordingBlockSize);
    // The plug-in renders the takes its timeline holds.
    processor->retainCapturedClip();
    processor->setNonRealtime (true);

    juce::AudioBuffer<float> block (1, 2048);
    juce::MidiBuffer midi;
    playHead.position = at (0).toPosition();
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 2048);
    processor->processBlock (block, midi);

    EXPECT_FLOAT_EQ (block.getSample (0, 500), 1.0f) << "before the take the host input stays";
    EXPECT_FLOAT_EQ (block.getSample (0, 1500), 0.5f * 0.25f + 0.5f * 0.75f);
    EXPECT_GT (block.getSample (0, 1001), 0.5f) << "the host input fades out over 5 ms";
    EXPECT_FLOAT_EQ (block.getSample (0, 2047), 1.0f);
}
} // namespace
