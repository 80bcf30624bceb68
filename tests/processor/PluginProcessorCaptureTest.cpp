#include "processor/capture/CaptureSpool.h"
#include "processor/playback/BackingTrack.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct CapacityCase
{
    const char* name;
    Wrapper wrapper;
    int limitSeconds;
    std::int64_t expectCapacity;
    bool expectSpool;
    int expectInMemory;
    int expectChannels;
};

void PrintTo (const CapacityCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureCapacity : public testing::TestWithParam<CapacityCase>
{
};

TEST_P (CaptureCapacity, FollowsTheLimitTheChannelsAndTheMemoryCap)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (c.wrapper, false);
    processor->prepareToPlay (48000.0, 512);
    processor->recordingLimitSeconds = c.limitSeconds;

    ASSERT_TRUE (processor->prepareCaptureBuffer());
    EXPECT_EQ (processor->preparedCaptureCapacity, c.expectCapacity);
    EXPECT_EQ (processor->preparedSpool != nullptr, c.expectSpool);
    EXPECT_EQ (processor->preparedCaptureBuffer.getNumSamples(), c.expectInMemory);
    EXPECT_EQ (processor->preparedCaptureBuffer.getNumChannels(), c.expectChannels);
    EXPECT_TRUE (processor->isCaptureServiceRunning());

    processor->enableRecording (true, false);
    EXPECT_EQ (processor->captureCapacity.load(), c.expectCapacity);
    EXPECT_EQ (processor->activeSpool != nullptr, c.expectSpool);
    processor->enableRecording (false, false);
}

INSTANTIATE_TEST_SUITE_P (
    Limits, CaptureCapacity,
    testing::Values (CapacityCase { "TwoMinutesStayInMemory", Wrapper::wrapperType_Standalone, 120, 5'760'000, false, 5'760'000, 1 },
                     CapacityCase { "LongerLimitsSpool", Wrapper::wrapperType_Standalone, 301, 14'448'000, true, 1'440'000, 1 },
                     CapacityCase { "NoLimitMonoStopsAt128MiB", Wrapper::wrapperType_Standalone, -1, 33'554'432, true, 1'440'000, 1 },
                     CapacityCase { "NoLimitStereoHostStopsAt128MiB", Wrapper::wrapperType_VST3, -1, 16'777'216, true, 1'440'000, 2 }),
    [] (const testing::TestParamInfo<CapacityCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (CaptureRefusals, SayWhy)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (48000.0, 512);

    processor->recordingLimitSeconds = 0;
    EXPECT_FALSE (processor->prepareCaptureBuffer());
    EXPECT_EQ (processor->statusMessage, "New processing is disabled for this voice.");

    processor->recordingLimitSeconds = 90;
    auto* timeline = new teqo::test::RecordingTimeline();
    processor->captureTimeline.reset (timeline);
    timeline->clips = 1022;
    EXPECT_FALSE (processor->prepareCaptureBuffer());
    EXPECT_EQ (processor->statusMessage, "Remove a take before recording more.");

    timeline->clips = 1021;
    EXPECT_TRUE (processor->prepareCaptureBuffer());
    EXPECT_EQ (timeline->calls.back(), "publishAudio");

    processor->recordData = true;
    EXPECT_FALSE (processor->prepareCaptureBuffer()) << "never while a take records";
    processor->recordData = false;

    processor->prepareToPlay (400000.0, 512);
    EXPECT_FALSE (processor->prepareCaptureBuffer()) << "rates above 384 kHz";
}

TEST (CaptureSpool, ALongTakeReadsBackSampleExactWithNonFiniteSamplesAsZero)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (8000.0, 4096);
    processor->recordingLimitSeconds = 301;
    ASSERT_TRUE (processor->prepareCaptureBuffer());
    processor->enableRecording (true, false);
    ASSERT_NE (processor->activeSpool, nullptr);

    // 40 s at 8 kHz: 10 s more than the buffer keeps in memory.
    constexpr std::int64_t total = 320'000;
    juce::AudioBuffer<float> block (1, 4000);

    for (std::int64_t offset = 0; offset < total; offset += block.getNumSamples())
    {
        teqo::test::fillRamp (block, offset);
        if (offset == 300'000)
        {
            block.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
            block.setSample (0, 2, std::numeric_limits<float>::infinity());
        }

        // A disk that keeps up: the next block goes in once the writer has made room for it,
        // however late a loaded machine schedules the writer thread.
        for (int waited = 0; processor->activeSpool->queuedSamples() > teqo::CaptureSpool::fifoSamples - 2 * block.getNumSamples() && waited < 5000; ++waited)
            juce::Thread::sleep (1);

        ASSERT_EQ (processor->appendCaptureAudio (block, block.getNumSamples()), block.getNumSamples());
    }

    EXPECT_EQ (processor->recordBuffer.getNumSamples(), 240'000) << "only 30 s in memory while spooling";
    processor->enableRecording (false, false);

    ASSERT_EQ (processor->recordBufferLen.load(), total);
    ASSERT_EQ (processor->recordBuffer.getNumSamples(), total);
    EXPECT_EQ (processor->activeSpool, nullptr);

    for (std::int64_t i = 0; i < total; ++i)
    {
        const auto expected = (i == 300'001 || i == 300'002) ? 0.0f : (float) (i % 1000) / 1000.0f;
        ASSERT_EQ (processor->recordBuffer.getSample (0, (int) i), expected) << "sample " << i;
    }
}

// A spooled standalone take at 8 kHz, capturing.
std::unique_ptr<AudioPluginAudioProcessor> spoolingTake()
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (8000.0, 4096);
    processor->recordingLimitSeconds = 301;

    if (processor->prepareCaptureBuffer())
    {
        processor->enableRecording (true, false);
        processor->serviceCaptureSourceUi(); // as the timeline's start does
    }

    return processor;
}

TEST (CaptureSpool, AFullFifoEndsTheTakeWithWhatItAccepted)
{
    // One block far larger than the FIFO: the disk cannot take it all at once.
    auto processor = spoolingTake();
    ASSERT_NE (processor->activeSpool, nullptr);
    juce::AudioBuffer<float> block (1, 4 * teqo::CaptureSpool::fifoSamples);
    teqo::test::fillRamp (block, 0);
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);

    const auto accepted = processor->recordBufferLen.load();
    EXPECT_LT (accepted, block.getNumSamples());
    EXPECT_FALSE (processor->recordData.load());
    EXPECT_TRUE (processor->standaloneStopRequested.load());

    processor->finishStandaloneCapture();
    EXPECT_EQ (processor->recordBufferLen.load(), accepted) << "read back whole";
    EXPECT_EQ (processor->recordBuffer.getSample (0, (int) accepted - 1), (float) ((accepted - 1) % 1000) / 1000.0f);
}

// Stopped before any audio came: no failure to report and no file to keep.
TEST (CaptureSpool, ATakeWithoutAudioLeavesNothingBehind)
{
    auto processor = spoolingTake();
    ASSERT_NE (processor->activeSpool, nullptr);
    const auto spool = processor->activeSpool->file();
    const auto folder = spool.getParentDirectory();
    const auto before = folder.findChildFiles (juce::File::findFiles, false, "TEQO unsaved take*.wav");

    processor->enableRecording (false, false);

    EXPECT_EQ (processor->recordBufferLen.load(), 0);
    EXPECT_FALSE (processor->statusMessage.contains ("could not save")) << processor->statusMessage;
    EXPECT_FALSE (spool.exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "TEQO unsaved take*.wav").size(), before.size());
}

TEST (CaptureSpool, ATakeThatCannotBeReadBackWholeKeepsItsSpoolFile)
{
    auto processor = spoolingTake();
    ASSERT_NE (processor->activeSpool, nullptr);
    const auto folder = processor->activeSpool->file().getParentDirectory();
    const auto before = folder.findChildFiles (juce::File::findFiles, false, "TEQO unsaved take*.wav");

    juce::AudioBuffer<float> block (1, 4000);
    teqo::test::fillRamp (block, 0);
    ASSERT_EQ (processor->appendCaptureAudio (block, 4000), 4000);

    // The count no longer matches what the spool holds, as after a write the disk lost.
    processor->recordBufferLen = 4100;
    processor->enableRecording (false, false);

    EXPECT_EQ (processor->statusMessage, "Recording storage could not save the complete take. The available preview is preserved.");
    EXPECT_EQ (processor->recordBufferLen.load(), 4100) << "the in-memory part";

    auto kept = folder.findChildFiles (juce::File::findFiles, false, "TEQO unsaved take*.wav");
    kept.removeIf ([&before] (const juce::File& file) { return before.contains (file); });
    ASSERT_EQ (kept.size(), 1);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (kept[0].createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4000);
    reader.reset();
    kept[0].deleteFile();
}

TEST (CaptureLimits, AFullTakeShortensTheLastBlockAndStops)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (8000.0, 512);
    processor->recordingLimitSeconds = 1;
    ASSERT_TRUE (processor->prepareCaptureBuffer());
    processor->enableRecording (true, false);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 20; ++i)
    {
        teqo::test::fillRamp (block, i * 512);
        block.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
        processor->processBlock (block, midi);
    }

    EXPECT_EQ (processor->recordBufferLen.load(), 8000);
    EXPECT_FALSE (processor->recordData.load());
    EXPECT_TRUE (processor->standaloneStopRequested.load());
    EXPECT_EQ (processor->recordBuffer.getSample (0, 7), 0.0f) << "NaN is stored as 0";
    EXPECT_EQ (processor->recordBuffer.getSample (0, 8), 0.008f);
    EXPECT_DOUBLE_EQ (processor->recordedSeconds.load(), 1.0);
}

struct BackingCase
{
    const char* name;
    double trackRate;
    bool plays;
};

void PrintTo (const BackingCase& c, std::ostream* os)
{
    *os << c.name;
}

class BackingDuringTake : public testing::TestWithParam<BackingCase>
{
};

// The output of a standalone take holds the backing track under the captured samples only,
// at the backing volume, and nothing of the microphone input.
TEST_P (BackingDuringTake, SoundsOnlyUnderTheCapturedSamples)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->standalonePlaybackVolume = 1.0f;
    processor->prepareToPlay (8000.0, 512);
    processor->recordingLimitSeconds = 1;
    auto track = std::make_shared<teqo::test::RecordingBackingTrack> (c.trackRate);
    processor->backingTrack = track;
    processor->publishBackingPlayback();
    processor->backingVolume = 0.5f;
    processor->backingGainResetPending = true;
    ASSERT_TRUE (processor->prepareCaptureBuffer());
    processor->enableRecording (true, false);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    // 8000 samples fill 15 blocks and 320 samples of the 16th; the 17th captures nothing.
    for (int blockIndex = 0; blockIndex < 17; ++blockIndex)
    {
        teqo::test::fillRamp (block, blockIndex * 512 + 1);
        processor->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
            {
                const std::int64_t timelineSample = blockIndex * 512 + i;
                const auto expected = c.plays && timelineSample < 8000 ? 0.5f * teqo::test::RecordingBackingTrack::sampleAt (timelineSample) : 0.0f;
                ASSERT_EQ (block.getSample (channel, i), expected) << "block " << blockIndex << ", channel " << channel << ", sample " << i;
            }
    }

    EXPECT_EQ (processor->recordBufferLen.load(), 8000);
    EXPECT_EQ (processor->backingGainResetPending.load(), ! c.plays) << "the take consumes the gain reset only when the track plays";
}

INSTANTIATE_TEST_SUITE_P (
    Tracks, BackingDuringTake,
    testing::Values (BackingCase { "AtTheDeviceRate", 8000.0, true }, BackingCase { "AtAnotherRate", 44100.0, false }),
    [] (const testing::TestParamInfo<BackingCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (CaptureLivePeaks, HoldThePositiveAndNegativePeakOfEachStretch)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (8000.0, 512);
    processor->recordingLimitSeconds = 1;
    ASSERT_TRUE (processor->prepareCaptureBuffer());
    processor->enableRecording (true, false);
    EXPECT_EQ (processor->samplesPerPeak, 256);
    EXPECT_EQ (processor->livePeakCount, 32);

    juce::AudioBuffer<float> block (1, 300);
    block.clear();
    block.setSample (0, 10, 0.5f);
    block.setSample (0, 290, -1.5f);
    processor->appendCaptureAudio (block, 300);

    EXPECT_EQ (processor->publishedPeakSamples.load(), 300);
    EXPECT_EQ (processor->livePeaks[0].load(), 0.5f);
    EXPECT_EQ (processor->livePeaks[1].load(), 0.0f);
    EXPECT_EQ (processor->livePeaks[2].load(), 0.0f);
    EXPECT_EQ (processor->livePeaks[3].load(), 1.0f) << "clamped to 1";
}

TEST (StandaloneTakes, AreFinishedByTheCaptureServiceSavedAndPlaced)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    auto* timeline = new teqo::test::RecordingTimeline();
    processor->captureTimeline.reset (timeline);
    teqo::test::RecordingTakeView view;
    processor->takeView = &view;
    processor->prepareToPlay (8000.0, 512);
    processor->recordingLimitSeconds = 1;
    ASSERT_TRUE (processor->prepareCaptureBuffer());
    processor->enableRecording (true, false);
    juce::AudioPlayHead::PositionInfo at;
    at.setTimeInSamples (16000);
    processor->startPos = at;

    juce::AudioBuffer<float> block (1, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
        processor->processBlock (block, midi);

    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->standaloneStopRequested.load(); }));

    const juce::File take (processor->userRecordingFilePath);
    EXPECT_TRUE (take.existsAsFile());
    EXPECT_EQ (take.getParentDirectory().getFileName(), "User Recordings");
    EXPECT_TRUE (take.getFileName().endsWith ("_recording.wav"));
    EXPECT_EQ (timeline->calls.back(), "saveActive");
    EXPECT_NE (std::find (view.calls.begin(), view.calls.end(), "takeFinished standalone"), view.calls.end());
    ASSERT_TRUE (processor->endPos.hasValue());
    EXPECT_EQ (*processor->endPos->getTimeInSamples(), 24000);
    EXPECT_EQ (processor->standaloneTimelinePosition.load(), 24000);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 8000);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);

    // An empty take writes nothing and brings the previous clip back.
    processor->userRecordingFilePath.clear();
    ASSERT_TRUE (processor->prepareCaptureBuffer());
    processor->enableRecording (true, false);
    processor->finishStandaloneCapture();
    EXPECT_EQ (processor->userRecordingFilePath, "");
    EXPECT_EQ (timeline->calls.back(), "restoreEmptyCapture");
    processor->takeView = nullptr;
}
} // namespace
