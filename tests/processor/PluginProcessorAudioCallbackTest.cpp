#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// A host resets when it stops processing (the VST3 wrapper's setProcessing (false)): the take
// that was capturing is finished and written like one the host's stop ended.
TEST (AudioCallback, ResetFinishesTheTakeThatWasCapturing)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    teqo::test::FakePlayHead playHead;
    processor->prepareToPlay (48000.0, 512);
    processor->setPlayHead (&playHead);
    ASSERT_TRUE (processor->prepareCaptureBuffer());
    processor->captureArmed = true;

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (std::int64_t start : { 0, 512, 1024 })
    {
        teqo::test::HostStep step;
        step.samples = start;
        playHead.position = step.toPosition();
        teqo::test::fillRamp (block, start);
        processor->processBlock (block, midi);
    }

    ASSERT_TRUE (processor->recordData.load());
    processor->reset();

    EXPECT_FALSE (processor->recordData.load());
    EXPECT_TRUE (processor->dawTakeFinishPending.load());
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->dawTakeFinishPending.load() && ! processor->isCaptureServiceRunning(); }));
    EXPECT_EQ (processor->recordBufferLen.load(), 3 * 512);
    EXPECT_TRUE (juce::File (processor->userRecordingFilePath.get()).existsAsFile());
    processor->setPlayHead (nullptr);
}
} // namespace

namespace
{
//==============================================================================
TEST (HostSnapshot, TableOfPositions)
{
    struct SnapshotCase
    {
        const char* name;
        std::optional<juce::AudioPlayHead::PositionInfo> position;
        teqo::HostTimelineSnapshot expect;
    };

    juce::AudioPlayHead::PositionInfo sixEight;
    sixEight.setIsPlaying (true);
    sixEight.setTimeInSamples (96000);
    sixEight.setBpm (90.0);
    sixEight.setPpqPosition (7.5);
    sixEight.setTimeSignature (juce::AudioPlayHead::TimeSignature { 6, 8 });

    juce::AudioPlayHead::PositionInfo secondsOnly;
    secondsOnly.setTimeInSeconds (1.5);

    juce::AudioPlayHead::PositionInfo nonFiniteSeconds;
    nonFiniteSeconds.setTimeInSeconds (std::numeric_limits<double>::infinity());

    teqo::HostTimelineSnapshot bar;
    bar.hasSamplePosition = true;
    bar.isPlaying = true;
    bar.hasMusicalPosition = true;
    bar.samplePosition = 96000;
    bar.bar = 2;
    bar.sampleRate = 48000.0;
    bar.tempo = 90.0;
    bar.ppqPosition = 7.5;
    bar.ppqPositionOfLastBarStart = 6.0;
    bar.timeSignatureNumerator = 6;
    bar.timeSignatureDenominator = 8;
    bar.valid = true;

    teqo::HostTimelineSnapshot seconds;
    seconds.hasSamplePosition = true;
    seconds.samplePosition = 72000;
    seconds.sampleRate = 48000.0;
    seconds.valid = true;

    teqo::HostTimelineSnapshot noSamples;
    noSamples.sampleRate = 48000.0;
    noSamples.valid = true;

    teqo::HostTimelineSnapshot empty;
    empty.sampleRate = 48000.0;

    const std::vector<SnapshotCase> cases {
        { "six-eight without a bar start", sixEight, bar },
        { "seconds only", secondsOnly, seconds },
        { "non-finite seconds", nonFiniteSeconds, noSamples },
        { "no play head", std::nullopt, empty },
    };

    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    teqo::test::FakePlayHead playHead;
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (const auto& c : cases)
    {
        processor->setPlayHead (c.position.has_value() ? &playHead : nullptr);
        playHead.position = c.position.has_value() ? juce::Optional<juce::AudioPlayHead::PositionInfo> (*c.position) : juce::nullopt;
        const auto before = processor->hostTimeline.sequenceCount();
        processor->processBlock (buffer, midi);

        const auto s = processor->hostTimeline.read();
        EXPECT_EQ (processor->hostTimeline.sequenceCount(), before + 2) << c.name;
        EXPECT_EQ (s.hasSamplePosition, c.expect.hasSamplePosition) << c.name;
        EXPECT_EQ (s.isPlaying, c.expect.isPlaying) << c.name;
        EXPECT_EQ (s.hasMusicalPosition, c.expect.hasMusicalPosition) << c.name;
        EXPECT_EQ (s.samplePosition, c.expect.samplePosition) << c.name;
        EXPECT_EQ (s.bar, c.expect.bar) << c.name;
        EXPECT_EQ (s.sampleRate, c.expect.sampleRate) << c.name;
        EXPECT_EQ (s.tempo, c.expect.tempo) << c.name;
        EXPECT_EQ (s.ppqPositionOfLastBarStart, c.expect.ppqPositionOfLastBarStart) << c.name;
        EXPECT_EQ (s.timeSignatureNumerator, c.expect.timeSignatureNumerator) << c.name;
        EXPECT_EQ (s.timeSignatureDenominator, c.expect.timeSignatureDenominator) << c.name;
        EXPECT_EQ (s.valid, c.expect.valid) << c.name;
        EXPECT_GT (s.steadyClockSeconds, 0.0) << c.name;
    }

    processor->setPlayHead (nullptr);
    processor->releaseResources();
    const auto released = processor->hostTimeline.read();
    EXPECT_FALSE (released.valid);
    EXPECT_EQ (released.sampleRate, 44100.0) << "views read an invalid snapshot at 44.1 kHz after release";
}

//==============================================================================
TEST (Preparation, ARateChangeConvertsTheTakeAndKeepsItsTime)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->prepareToPlay (44100.0, 512);

    // A 10 s take of a 441 Hz sine at 44.1 kHz that starts 1 s into the host timeline.
    for (int i = 0; i < 441'000; ++i)
        processor->recordBuffer.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 441.0f * (float) i / 44100.0f));
    processor->recordBufferLen = 441'000;
    juce::AudioPlayHead::PositionInfo start;
    start.setTimeInSamples (44100);
    processor->startPos = start;

    processor->prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor->recordBufferLen.load(), 480'000);
    EXPECT_EQ (processor->recordBuffer.getNumSamples(), 480'000);
    EXPECT_DOUBLE_EQ (processor->recordedSeconds.load(), 10.0);
    EXPECT_EQ (processor->clipPositionSampleRate, 48000.0);
    ASSERT_TRUE (processor->startPos.hasValue());
    EXPECT_DOUBLE_EQ (*processor->startPos->getTimeInSeconds(), 1.0);
    EXPECT_EQ (*processor->startPos->getTimeInSamples(), 48000);
    EXPECT_NEAR (processor->recordBuffer.getRMSLevel (0, 48000, 384000), 0.5 / std::sqrt (2.0), 1.0e-3) << "the sine survives";
    EXPECT_FALSE (processor->hostTimeline.read().valid);

    // The same rate again, and a rate that is out of range, leave the take alone.
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor->recordBufferLen.load(), 480'000);
    processor->prepareToPlay (400000.0, 512);
    EXPECT_EQ (processor->recordBufferLen.load(), 480'000);
    EXPECT_EQ (processor->clipPositionSampleRate, 400000.0);
}

TEST (Preparation, MovesTheStandalonePlayheadToTheNewRate)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (48000.0, 512);
    processor->standaloneTimelinePosition = 96000;
    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor->standaloneTimelinePosition.load(), 88200);
}

TEST (Preparation, OnAHostThreadPostsItsMessageThreadWork)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->prepareToPlay (44100.0, 512);
    processor->captureBufferPrepared = true;
    processor->captureArmed = true;
    ASSERT_FALSE (processor->isCaptureServiceRunning());

    // The armed take is prepared again at the new rate; the service timer starts on the
    // message thread.
    std::thread host ([&] { processor->prepareToPlay (48000.0, 512); });
    host.join();

    EXPECT_TRUE (processor->captureBufferPrepared.load());
    EXPECT_EQ (processor->preparedCaptureCapacity, 90 * 48000);
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processor->isCaptureServiceRunning(); }));
}

TEST (Construction, TheRecordBufferIsZeroedWithoutBeingWritten)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    EXPECT_EQ (processor->recordBuffer.getNumChannels(), 2);
    EXPECT_EQ (processor->recordBuffer.getNumSamples(), 5'000'000);
    EXPECT_EQ (processor->recordBuffer.getMagnitude (0, 5'000'000), 0.0f);
}
} // namespace
