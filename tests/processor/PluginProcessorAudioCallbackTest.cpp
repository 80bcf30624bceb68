#include "processor/timeline/TimelineSnapshot.h"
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

TEST (Preparation, ATakeThatCannotBeConvertedIsKeptAtItsOldRate)
{
    // At 1 Hz a thousand samples are seventeen minutes: at 48 kHz they would outgrow what a
    // clip may hold, so the conversion is refused rather than emptying the take.
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->prepareToPlay (1.0, 512);

    for (int i = 0; i < 1000; ++i)
        processor->recordBuffer.setSample (0, i, 0.25f);

    processor->recordBufferLen = 1000;
    processor->prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor->recordBufferLen.load(), 1000);
    EXPECT_EQ (processor->recordBuffer.getSample (0, 999), 0.25f);
    EXPECT_EQ (processor->statusMessage, "Your recording could not be converted to the new sample rate. It is kept as it was recorded.");
    EXPECT_EQ (processor->clipPositionSampleRate, 48000.0);
}

TEST (Preparation, ARateChangeDuringAStandaloneTakeFinishesItThenConvertsIt)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (processor->prepareCaptureBuffer());
    processor->enableRecording (true, false);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 94; ++i) // 48128 samples
    {
        teqo::test::fillRamp (block, i * 512);
        processor->processBlock (block, midi);
    }

    processor->prepareToPlay (44100.0, 512);

    EXPECT_FALSE (processor->recordData.load());
    EXPECT_EQ (processor->recordBufferLen.load(), 44218) << "ceil (48128 x 44100 / 48000)";
    EXPECT_TRUE (juce::File (processor->userRecordingFilePath.get()).existsAsFile()) << "the take was written before it was converted";
}

TEST (Release, StopsStandaloneClipPlaybackOnAnyThread)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (48000.0, 512);
    processor->standaloneClipPlaying = true;

    std::thread host ([&] { processor->releaseResources(); });
    host.join();

    EXPECT_FALSE (processor->standaloneClipPlaying.load());
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processor->standaloneTimelinePosition.load() == -1; }))
        << "the rest of the stop runs on the message thread";
}

TEST (Construction, TheRecordBufferIsZeroedWithoutBeingWritten)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    EXPECT_EQ (processor->recordBuffer.getNumChannels(), 2);
    EXPECT_EQ (processor->recordBuffer.getNumSamples(), 5'000'000);
    EXPECT_EQ (processor->recordBuffer.getMagnitude (0, 5'000'000), 0.0f);
}
} // namespace

namespace
{
//==============================================================================
// The hand-over of the clip to the audio thread: another thread replaces or reads the clip's
// audio, positions and timeline while the host plays, again and again. Under ThreadSanitizer
// any buffer swapped under a running block, or a timeline freed while a block holds it, is a
// reported race.
constexpr double handOverRate = 48000.0;
constexpr int handOverBlock = 256;

// A second of a sine, as a take or a result.
juce::AudioBuffer<float> sine (int channels, float level)
{
    juce::AudioBuffer<float> audio (channels, (int) handOverRate);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, level * std::sin ((float) i * 0.01f));

    return audio;
}

// A clip record that reopens at the host's sample 0.
juce::var reopenedClip()
{
    return juce::JSON::parse (R"({"id": ")" + juce::Uuid().toString() + R"(", "startSeconds": 0})");
}

// A plug-in instance playing a clip with its result at blend 1 while a thread of its own, the
// audio thread, calls processBlock with a playing host position until the test ends.
class ClipHandOver : public testing::Test
{
protected:
    void SetUp() override
    {
        processor->setRateAndBufferSizeDetails (handOverRate, handOverBlock);
        processor->prepareToPlay (handOverRate, handOverBlock);
        processor->setPlayHead (&playHead);
        reopen();
        processor->parameters.getParameter ("blend")->setValueNotifyingHost (1.0f);
    }

    void TearDown() override
    {
        stopAudio();
        processor->setPlayHead (nullptr);
    }

    // Puts a clip with a result back in place through the processor's own path.
    void reopen() { processor->replaceClip (sine (2, 0.25f), 1.0, sine (2, 0.5f), true, reopenedClip()); }

    void startAudio()
    {
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> block (2, handOverBlock);
            juce::MidiBuffer midi;

            for (std::int64_t sample = 0; ! stop.load(); sample = (sample + handOverBlock) % (std::int64_t) handOverRate)
            {
                teqo::test::HostStep step;
                step.samples = sample;
                playHead.position = step.toPosition();
                teqo::test::fillRamp (block, sample);
                processor->processBlock (block, midi);
                blocks.fetch_add (1);
            }
        });
    }

    void stopAudio()
    {
        stop = true;

        if (audio.joinable())
            audio.join();
    }

    // Lets the audio thread play a few blocks between two rounds.
    void letAudioPlay()
    {
        const auto target = blocks.load() + 4;

        while (blocks.load() < target)
            std::this_thread::yield();
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    teqo::test::FakePlayHead playHead;
    std::thread audio;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
};

constexpr int handOverRounds = 40;

TEST_F (ClipHandOver, ReplaceClipWhilePlaying)
{
    startAudio();

    for (int round = 0; round < handOverRounds; ++round)
    {
        reopen();
        letAudioPlay();
    }

    stopAudio();
    EXPECT_EQ (processor->processedBuffer.getNumSamples(), (int) handOverRate);
}

TEST_F (ClipHandOver, HostTakeBeginsOnAClipWithAResult)
{
    // The main processor's timeline plays the loaded clip and its result while the take runs
    // over it.
    processor->recordOverExistingClips = true;
    processor->retainCapturedClip();
    ASSERT_NE (processor->captureTimeline.get(), nullptr);
    startAudio();

    for (int round = 0; round < handOverRounds / 4; ++round)
    {
        reopen();
        ASSERT_TRUE (processor->prepareCaptureBuffer());
        processor->captureArmed = true;

        while (! processor->dawTakeBeginPending.load())
            std::this_thread::yield();

        processor->beginDawCaptureUi (processor->takeGeneration.load());
        letAudioPlay();
        processor->finishDawCapture();
    }

    stopAudio();
    EXPECT_EQ (processor->processedBuffer.getNumSamples(), 0) << "the take's begin empties the old result";
}

TEST_F (ClipHandOver, TimelineCreatedAndDroppedWhilePlaying)
{
    startAudio();

    for (int round = 0; round < handOverRounds; ++round)
    {
        processor->retainCapturedClip();
        letAudioPlay();
        processor->captureTimeline.reset();
        letAudioPlay();
    }

    stopAudio();
}

TEST_F (ClipHandOver, StateLoadedWhilePlaying)
{
    // A saved clip whose take and result files the load decodes again every round.
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo/User Recordings");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& [name, level] : { std::pair { "take.wav", 0.25f }, std::pair { "result.wav", 0.5f } })
    {
        const auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), handOverRate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto signal = sine (2, level);
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    processor->userRecordingFilePath = folder.getChildFile ("take.wav").getFullPathName();
    processor->processedRecordingFilePath = folder.getChildFile ("result.wav").getFullPathName();
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    startAudio();

    for (int round = 0; round < handOverRounds / 4; ++round)
    {
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        letAudioPlay();
    }

    stopAudio();
    EXPECT_EQ (processor->recordBufferLen.load(), (std::int64_t) handOverRate);
    EXPECT_TRUE (processor->processedAvailable.load());
}

TEST_F (ClipHandOver, StateSavedWhileAnArmedTakeStarts)
{
    startAudio();

    for (int round = 0; round < handOverRounds; ++round)
    {
        ASSERT_TRUE (processor->prepareCaptureBuffer());
        processor->captureArmed = true;

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 0u);

        letAudioPlay();
        processor->finishDawCapture();
        reopen();
    }

    stopAudio();
}

TEST_F (ClipHandOver, ThePageReadsTheTakesStartWhileTheAudioThreadSetsIt)
{
    // The state's "canFollowDaw" and a follow request read the take's start on the message thread
    // while the audio thread begins armed takes and sets it.
    startAudio();
    auto known = 0;

    for (int round = 0; round < handOverRounds / 4; ++round)
    {
        ASSERT_TRUE (processor->prepareCaptureBuffer());
        processor->captureArmed = true;

        while (! processor->dawTakeBeginPending.load())
        {
            known += processor->startPos.publishedSample (handOverRate).has_value() ? 1 : 0;
            processor->setVocalPreviewFollowDaw (true, false);
        }

        processor->beginDawCaptureUi (processor->takeGeneration.load());

        for (const auto target = blocks.load() + 4; blocks.load() < target;)
        {
            known += processor->startPos.publishedSample (handOverRate).has_value() ? 1 : 0;
            processor->setVocalPreviewFollowDaw (true, false);
        }

        processor->finishDawCapture();
    }

    stopAudio();
    EXPECT_GT (known, 0) << "the takes' starts were seen";
}

TEST_F (ClipHandOver, TheClipViewsSnapshotReadsTheTakesStartWhileTheAudioThreadSetsIt)
{
    // The clip view takes the timeline's snapshot 60 times a second on the message thread, with
    // the take being recorded in it, while the audio thread begins armed takes and sets their
    // start. Overdub lets the takes run over the clip in place.
    processor->recordOverExistingClips = true;
    startAudio();
    auto liveTakes = 0;

    const auto takeSnapshot = [&]
    {
        for (const auto& clip : processor->araTimelineSnapshot().clips)
            liveTakes += clip.live ? 1 : 0;
    };

    for (int round = 0; round < handOverRounds / 4; ++round)
    {
        ASSERT_TRUE (processor->prepareCaptureBuffer());
        processor->captureArmed = true;

        while (! processor->dawTakeBeginPending.load())
            takeSnapshot();

        processor->beginDawCaptureUi (processor->takeGeneration.load());

        for (const auto target = blocks.load() + 4; blocks.load() < target;)
            takeSnapshot();

        processor->finishDawCapture();
    }

    stopAudio();
    EXPECT_GT (liveTakes, 0) << "the snapshots showed the takes being recorded";
}

// The audio thread ends takes (the host stops) while the capture service runs on the message
// thread: every take is finished, none is left waiting for a service that stopped itself.
TEST (CaptureService, NeverStopsBetweenATakesEndAndItsFinish)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    teqo::test::FakePlayHead playHead;
    processor->prepareToPlay (handOverRate, handOverBlock);
    processor->setPlayHead (&playHead);

    std::atomic<bool> playing { false }, stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, handOverBlock);
        juce::MidiBuffer midi;

        for (std::int64_t sample = 0; ! stop.load(); sample += handOverBlock)
        {
            teqo::test::HostStep step;
            step.samples = sample;
            step.playing = playing.load();
            playHead.position = step.toPosition();
            processor->processBlock (block, midi);
            std::this_thread::yield();
        }
    });

    for (int take = 0; take < 20; ++take)
    {
        ASSERT_TRUE (processor->prepareCaptureBuffer());
        processor->captureArmed = true;
        playing = true;
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processor->recordData.load(); })) << take;
        playing = false;
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->recordData.load() && ! processor->dawTakeFinishPending.load(); }))
            << "take " << take << " was never finished";
    }

    stop = true;
    audio.join();
    processor->setPlayHead (nullptr);
}
} // namespace
