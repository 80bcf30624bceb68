#include "tests/processor/timeline/TimelineTestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Clip = CapturedClipTimeline::Clip;

constexpr double timelinePlaybackRate = 48000.0;
constexpr float hostGain = 1.0f;
constexpr int timelineFadeSamples = 240; // 5 ms

// The plug-in without ARA: its timeline renders the takes over the host's audio.
struct TimelineRender : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_VST3, timelinePlaybackRate);
    CapturedClipTimeline& timeline = timelineOf (*main);

    // A clip at `start` seconds of `seconds` with a source and a result of their own values;
    // left inactive (a later take became the active one) so it plays its own blend.
    Clip& clipAt (double start, double seconds, float source, float result, float blend)
    {
        auto& clip = recordTake (*main, start, seconds, source, result);
        clip.blend = blend;
        return clip;
    }

    // Renders `samples` from timeline sample `first` over host audio of 1.
    juce::AudioBuffer<float> render (std::int64_t first, int samples, int channels = 1)
    {
        juce::AudioBuffer<float> block (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), hostGain, samples);

        juce::AudioPlayHead::PositionInfo position;
        position.setTimeInSamples (first);
        timeline.render (block, position);
        return block;
    }

    // Makes no clip active, so every clip plays its own blend.
    void leaveNoClipActive()
    {
        main->beginWorkspaceSource (false, false);
        timeline.publishAudio();
    }
};
} // namespace

TEST_F (TimelineRender, NothingPlayableLeavesTheHostAudioAlone)
{
    struct Case
    {
        const char* name;
        std::function<void (Clip&)> arrange;
        bool withPosition = true;
    };

    const Case cases[] {
        { "a hidden clip", [] (Clip& clip) { clip.hidden = true; } },
        { "an unplaced clip", [] (Clip& clip) { clip.placed = false; } },
        { "a clip without a result", [] (Clip& clip) { clip.processed = juce::AudioBuffer<float>(); } },
        { "a clip at blend 0", [] (Clip& clip) { clip.blend = 0.0f; } },
        { "a host without a position", [] (Clip&) {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        main = timelineOwner (Wrapper::wrapperType_VST3, timelinePlaybackRate);
        auto& live = timelineOf (*main);
        auto& clip = recordTake (*main, 0.0, 0.1, 0.2f, 0.6f);
        main->beginWorkspaceSource (false, false);
        c.arrange (clip);
        live.publishAudio();

        juce::AudioBuffer<float> block (1, 2000);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), hostGain, 2000);
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        if (c.withPosition)
        {
            position = juce::AudioPlayHead::PositionInfo();
            position->setTimeInSamples (0);
        }
        live.render (block, position);

        EXPECT_EQ (block.getSample (0, 1000), hostGain);
    }

    main = timelineOwner (Wrapper::wrapperType_VST3, timelinePlaybackRate);
    auto& empty = timelineOf (*main);
    empty.publishAudio();
    EXPECT_EQ (empty.playbackLength(), 0);
}

// A trimmed clip and a piece of a split clip play the audio under them: the source from the
// clip's source start, the result where it lies in the source.
TEST_F (TimelineRender, ReadsTheSourceAndTheResultWhereTheClipBeginsInThem)
{
    struct Case
    {
        const char* name;
        double sourceStart;
        double processedOffset;
    };

    const Case cases[] {
        { "untrimmed", 0.0, 0.0 },
        { "trimmed", 0.1, 0.0 },
        { "a piece whose result starts later", 0.0, 0.05 },
        { "a trimmed piece", 0.1, 0.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        main = timelineOwner (Wrapper::wrapperType_VST3, timelinePlaybackRate);
        auto& live = timelineOf (*main);
        auto& clip = recordTake (*main, 1.0, 1.0, 0.1f, 0.5f);
        clip.blend = 0.5f;
        clip.sourceStart = c.sourceStart;
        clip.processedOffset = c.processedOffset;
        clip.duration = 0.5;
        main->beginWorkspaceSource (false, false);
        live.publishAudio();

        juce::AudioBuffer<float> block (1, 512);
        block.clear();
        juce::AudioPlayHead::PositionInfo position;
        const auto w = 12000;
        position.setTimeInSamples ((std::int64_t) timelinePlaybackRate + w);
        live.render (block, position);

        const auto s = (int) std::llround (c.sourceStart * timelinePlaybackRate) + w;
        const auto q = s - (int) std::llround (c.processedOffset * timelinePlaybackRate);
        EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.5f * takeSample (0.1f, s) + 0.5f * takeSample (0.5f, q));
    }
}

TEST_F (TimelineRender, FadesAgainstTheHostAtTheClipsEdges)
{
    clipAt (1.0, 0.5, 0.2f, 0.2f, 1.0f);
    leaveNoClipActive();

    const auto block = render ((std::int64_t) timelinePlaybackRate, 1024);
    EXPECT_EQ (block.getSample (0, 0), hostGain) << "the first sample is the host's";
    EXPECT_NEAR (block.getSample (0, timelineFadeSamples / 2), 0.5f * hostGain + 0.5f * takeSample (0.2f, timelineFadeSamples / 2), 1.0e-5f);
    EXPECT_FLOAT_EQ (block.getSample (0, timelineFadeSamples), takeSample (0.2f, timelineFadeSamples));

    const auto end = render ((std::int64_t) (1.5 * timelinePlaybackRate) - 512, 1024);
    EXPECT_EQ (end.getSample (0, 511), hostGain) << "the last sample is the host's again";
    EXPECT_EQ (end.getSample (0, 600), hostGain) << "after the clip";
}

TEST_F (TimelineRender, TheLaterOfTwoOverlappingClipsWins)
{
    auto& first = clipAt (0.0, 1.0, 0.1f, 0.2f, 1.0f);
    auto& second = clipAt (2.0, 1.0, 0.3f, 0.4f, 1.0f);
    second.start = 0.5;
    first.duration = 1.0;
    leaveNoClipActive();

    const auto block = render ((std::int64_t) (0.75 * timelinePlaybackRate), 16);
    EXPECT_FLOAT_EQ (block.getSample (0, 0), takeSample (0.4f, (int) (0.25 * timelinePlaybackRate)));
}

TEST_F (TimelineRender, ABlendChangeRampsOverTwentyMilliseconds)
{
    auto& clip = clipAt (0.0, 1.0, 0.0f, 1.0f, 1.0f);
    leaveNoClipActive();
    render (4800, 512);

    clip.blend = 0.5f;
    timeline.publishAudio();
    const auto block = render (9600, 1024);

    // The weight of the result moves from 1 to 0.5 in 960 steps.
    const auto weightAt = [&] (int i) { return block.getSample (0, i) - takeSample (0.0f, 9600 + i); };
    EXPECT_NEAR (weightAt (0), 1.0f - 0.5f / 960.0f, 1.0e-3f);
    EXPECT_NEAR (weightAt (479), 0.75f, 1.0e-3f);
    EXPECT_NEAR (weightAt (1000), 0.5f, 1.0e-3f);
}

TEST_F (TimelineRender, AnotherClipAtTheSamePlaceOfTheFrameStartsAtItsOwnBlend)
{
    auto& first = clipAt (0.0, 1.0, 0.0f, 1.0f, 1.0f);
    leaveNoClipActive();
    render (4800, 512);

    // The first clip goes; a new one takes its place in the frame at blend 0.5.
    first.hidden = true;
    clipAt (0.0, 1.0, 0.0f, 1.0f, 0.5f);
    leaveNoClipActive();
    const auto block = render (9600, 16);
    EXPECT_NEAR (block.getSample (0, 0) - takeSample (0.0f, 9600), 0.5f, 1.0e-4f);
}

TEST_F (TimelineRender, AMonoOutputPlaysTheMeanOfAStereoClip)
{
    auto& clip = clipAt (0.0, 1.0, 0.0f, 0.0f, 1.0f);
    juce::AudioBuffer<float> stereo (2, 48000);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (0), 0.2f, 48000);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (1), 0.6f, 48000);
    clip.processed = std::move (stereo);
    leaveNoClipActive();

    EXPECT_FLOAT_EQ (render (4800, 16).getSample (0, 0), 0.4f);
    EXPECT_FLOAT_EQ (render (4800, 16, 2).getSample (1, 0), 0.6f);
}

TEST_F (TimelineRender, WhatARunningTakeRecordsOverIsTheHostsAudio)
{
    clipAt (0.0, 1.0, 0.0f, 0.5f, 1.0f);
    leaveNoClipActive();
    timeline.publishAudio (true);
    main->captureStartSample = 4800;
    main->recordBufferLen = 100;

    const auto block = render (4790, 200);
    EXPECT_NE (block.getSample (0, 9), hostGain);
    EXPECT_EQ (block.getSample (0, 10), hostGain);
    EXPECT_EQ (block.getSample (0, 109), hostGain);
    EXPECT_NE (block.getSample (0, 110), hostGain);
}

TEST_F (TimelineRender, TheReaderTakesTheNewestOfSeveralFrames)
{
    auto& clip = clipAt (0.0, 1.0, 0.0f, 1.0f, 1.0f);
    leaveNoClipActive();

    for (const auto start : { 2.0, 3.0, 4.0 })
    {
        clip.start = start;
        timeline.publishAudio();
    }

    EXPECT_EQ (render ((std::int64_t) (2.5 * timelinePlaybackRate), 16).getSample (0, 0), hostGain);
    EXPECT_NE (render ((std::int64_t) (4.5 * timelinePlaybackRate), 16).getSample (0, 0), hostGain);
    EXPECT_EQ (timeline.playbackLength(), (std::int64_t) (5.0 * timelinePlaybackRate));
}

TEST_F (TimelineRender, TellsATakeWhereTheNextClipBegins)
{
    clipAt (2.0, 1.0, 0.1f, 0.2f, 1.0f);
    clipAt (5.0, 1.0, 0.1f, 0.2f, 1.0f);
    timeline.publishAudio (false);

    EXPECT_EQ (timeline.nextClipStart (0), (std::int64_t) (2.0 * timelinePlaybackRate));
    EXPECT_EQ (timeline.nextClipStart ((std::int64_t) (3.5 * timelinePlaybackRate)), (std::int64_t) (5.0 * timelinePlaybackRate));
    EXPECT_EQ (timeline.nextClipStart ((std::int64_t) (7.0 * timelinePlaybackRate)), std::nullopt);
    EXPECT_EQ (timeline.activeClipStartSample(), (std::int64_t) (5.0 * timelinePlaybackRate));

    timeline.publishAudio (true);
    EXPECT_EQ (timeline.nextClipStart (0), std::nullopt) << "recording over existing clips is never cut";
}

//==============================================================================
TEST (StandaloneTimelinePlayback, PlaysEveryTakeFromTheTimelinesFrames)
{
    auto main = timelineOwner (juce::AudioProcessor::wrapperType_Standalone, timelinePlaybackRate);
    main->prepareToPlay (timelinePlaybackRate, 512);
    main->standalonePlaybackVolume = 1.0f;
    recordTake (*main, 0.0, 0.5, 0.1f);
    recordTake (*main, 1.0, 0.5, -0.1f);
    auto& timeline = timelineOf (*main);

    const auto* frame = timeline.readPlaybackFrame();
    ASSERT_NE (frame, nullptr);
    ASSERT_EQ (frame->entries.size(), 2u);
    EXPECT_EQ (frame->entries[1].start, (std::int64_t) timelinePlaybackRate);
    EXPECT_EQ (timeline.playbackLength(), (std::int64_t) (1.5 * timelinePlaybackRate));

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (const auto& [at, sign] : { std::pair { 0.2, 1.0f }, { 1.2, -1.0f } })
    {
        main->standaloneTimelinePosition = (std::int64_t) (at * timelinePlaybackRate);
        main->standaloneClipPlaying = true;
        main->processBlock (block, midi);
        EXPECT_GT (block.getSample (0, 400) * sign, 0.05f) << at;
    }
}
} // namespace teqo::test
