#include "processor/playback/BackingTrack.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr double standalonePlaybackRate = 48000.0;

struct Standalone
{
    explicit Standalone (bool worker)
        : processor (teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, worker))
    {
        processor->standalonePlaybackVolume = 1.0f;
        processor->prepareToPlay (standalonePlaybackRate, 512);
    }

    juce::AudioBuffer<float> play (int samples = 512)
    {
        juce::AudioBuffer<float> block (2, samples);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        return block;
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
};

TEST (StandalonePlayback, MainProcessorPlaysTheTimelineWithBackingAndAdvancesThePlayhead)
{
    Standalone standalone (false);
    auto& processor = *standalone.processor;
    auto timeline = std::make_unique<teqo::test::RecordingTimeline>();
    timeline->frame = teqo::test::oneClipFrame (standalonePlaybackRate, 0, 4800, 0.25f, 0.5f);
    processor.captureTimeline = std::move (timeline);
    auto track = std::make_shared<teqo::test::RecordingBackingTrack> (standalonePlaybackRate);
    processor.backingTrack = track;
    processor.publishBackingPlayback();
    processor.processedAvailable = true;
    processor.standaloneClipBlend = 0.0f;

    // Stopped: silence, and the playhead stays where it is.
    EXPECT_EQ (standalone.play().getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (processor.standaloneTimelinePosition.load(), -1);

    processor.standaloneTimelinePosition = 1000;
    processor.standaloneClipPlaying = true;
    const auto block = standalone.play();

    // The active clip plays the live blend (0: the original), with the backing added.
    for (const auto i : { 0, 100, 511 })
        EXPECT_NEAR (block.getSample (1, i), 0.25f + teqo::test::RecordingBackingTrack::sampleAt (1000 + i), 1e-6f) << i;

    EXPECT_EQ (processor.standaloneTimelinePosition.load(), 1512);
    const auto snapshot = processor.hostTimeline.read();
    EXPECT_TRUE (snapshot.valid && snapshot.isPlaying && snapshot.hasSamplePosition);
    EXPECT_EQ (snapshot.samplePosition, 1512);

    // The playhead runs on past the timeline's end; only the backing sounds there.
    processor.standaloneTimelinePosition = 10000;
    EXPECT_NEAR (standalone.play().getSample (0, 0), teqo::test::RecordingBackingTrack::sampleAt (10000), 1e-6f);
    EXPECT_EQ (processor.standaloneTimelinePosition.load(), 10512);
}

TEST (StandalonePlayback, OutputIsLimitedAndScaledByThePlaybackVolume)
{
    Standalone standalone (false);
    auto& processor = *standalone.processor;
    auto timeline = std::make_unique<teqo::test::RecordingTimeline>();
    timeline->frame = teqo::test::oneClipFrame (standalonePlaybackRate, 0, 48000, 2.0f);
    processor.captureTimeline = std::move (timeline);
    processor.standalonePlaybackVolume = 0.5f;
    processor.outputResetPending = true;
    processor.standaloneTimelinePosition = 0;
    processor.standaloneClipPlaying = true;

    const auto block = standalone.play();
    EXPECT_NEAR (block.getMagnitude (0, 512), 0.5f * 0.8912509f, 1e-5f);
    EXPECT_NEAR (block.getSample (0, 0), 0.5f * 0.8912509f, 1e-5f) << "the reset jumps the volume: no ramp from before";
}

TEST (StandalonePlayback, WorkerPlaysItsOwnClipAndStopsAtItsEnd)
{
    Standalone standalone (true);
    auto& processor = *standalone.processor;
    ASSERT_GT (processor.recordBuffer.getNumChannels(), 0);
    juce::FloatVectorOperations::fill (processor.recordBuffer.getWritePointer (0), 0.25f, 700);
    juce::FloatVectorOperations::fill (processor.recordBuffer.getWritePointer (1), 0.25f, 700);
    processor.recordBufferLen = 700;
    processor.standaloneTimelinePosition = 0;
    processor.standaloneClipPlaying = true;

    EXPECT_FLOAT_EQ (standalone.play().getSample (0, 511), 0.25f);
    EXPECT_TRUE (processor.standaloneClipPlaying.load());

    const auto last = standalone.play();
    EXPECT_FLOAT_EQ (last.getSample (0, 187), 0.25f);
    EXPECT_EQ (last.getSample (0, 188), 0.0f);
    EXPECT_FALSE (processor.standaloneClipPlaying.load());
    EXPECT_EQ (processor.standaloneTimelinePosition.load(), 700);

    // A take about to start takes the clip away from playback.
    processor.standaloneClipPlaying = true;
    processor.standaloneTimelinePosition = 0;
    processor.captureArmed = true;
    EXPECT_EQ (standalone.play().getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (processor.standaloneClipPlaying.load());
}
} // namespace
