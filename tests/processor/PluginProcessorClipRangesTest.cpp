#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Clip = CapturedClipTimeline::Clip;

constexpr double clipRangeRate = 48000.0;

// Two one-second takes at 0 and 2 s, the second one active. The first holds a result that
// begins half a second into its recording and runs a second past its end.
struct TwoTakes : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, clipRangeRate);
    Clip& first = withLongResult (recordTake (*main, 0.0, 1.0, 0.1f));
    Clip& second = recordTake (*main, 2.0, 1.0, 0.2f);

    static Clip& withLongResult (Clip& clip)
    {
        juce::AudioBuffer<float> result (1, (int) (1.5 * clipRangeRate));
        result.clear();
        clip.processed = std::move (result);
        clip.processedOffset = 0.5;
        return clip;
    }
};
} // namespace

TEST_F (TwoTakes, ClipEditsGoThroughTheTimelineOfTheStandaloneMainProcessorOnly)
{
    const auto edits = main->undoHistory->size();
    juce::String message;

    // The result reaches 2 s into the recording, so the trim may run past the recorded second.
    ASSERT_TRUE (main->editStandaloneClip (first.sequence, rangeOf (first), { 0.0, 0.5, 1.5, true }, message)) << message;
    EXPECT_DOUBLE_EQ (first.duration, 1.5);
    EXPECT_EQ (main->undoHistory->size(), edits + 1);

    EXPECT_FALSE (main->editStandaloneClip (first.sequence, rangeOf (first), { 0.0, 0.5, 1.6, true }, message));
    EXPECT_EQ (message, "Keep the clip within its recorded audio.") << "not past the result either";

    second.worker = timelineOf (*main).makeWorker (second.state);
    ASSERT_NE (second.worker, nullptr);
    EXPECT_FALSE (main->editStandaloneClip (second.sequence, rangeOf (second), { 2.5, 0.0, 1.0, false }, message));
    EXPECT_EQ (message, "Wait for this clip's processing to finish.");
    EXPECT_DOUBLE_EQ (second.start, 2.0);
    second.worker.reset();

    const struct
    {
        const char* name;
        std::unique_ptr<AudioPluginAudioProcessor> processor;
    } others[] = {
        { "a plug-in instance", timelineOwner (Wrapper::wrapperType_VST3, clipRangeRate) },
        { "a standalone processor before its first take", timelineOwner (Wrapper::wrapperType_Standalone, clipRangeRate) },
    };

    for (const auto& other : others)
    {
        SCOPED_TRACE (other.name);
        juce::String untouched ("as it was");
        EXPECT_FALSE (other.processor->editStandaloneClip (1, {}, { 1.0, 0.0, 1.0, false }, untouched));
        EXPECT_EQ (untouched, "as it was");
        EXPECT_EQ (other.processor->captureTimeline, nullptr) << "an edit makes no timeline";
    }
}

TEST_F (TwoTakes, ANewClipIsPlacedAfterTheLastVisiblePlacedClip)
{
    auto& late = recordTake (*main, 10.0, 1.0, 0.3f);
    late.hidden = true; // undone: no longer the end

    main->beginWorkspaceSource (false, false);
    holdTake (*main, 0.0, 24000, 0.4f);
    main->startPos.reset();
    main->placeStandaloneClipAtEnd();

    ASSERT_TRUE (main->startPos.hasValue() && main->endPos.hasValue());
    EXPECT_EQ (main->startPos->getTimeInSamples().orFallback (-1), 144000);
    EXPECT_DOUBLE_EQ (main->startPos->getTimeInSeconds().orFallback (-1.0), 3.0);
    EXPECT_EQ (main->endPos->getTimeInSamples().orFallback (-1), 144000 + 24000);
    EXPECT_DOUBLE_EQ (main->endPos->getTimeInSeconds().orFallback (-1.0), 3.5);
    EXPECT_FALSE (main->startPos->getIsPlaying());

    main->retainCapturedClip();
    EXPECT_DOUBLE_EQ (timelineOf (*main).activeClip()->start, 3.0) << "the stored take lands there";

    auto plugin = timelineOwner (Wrapper::wrapperType_VST3, clipRangeRate);
    plugin->placeStandaloneClipAtEnd();
    EXPECT_FALSE (plugin->startPos.hasValue()) << "only the standalone main processor places clips";
}

//==============================================================================
TEST (AppendingClips, AtMost1022CountedClipsExistAfterAnAppend)
{
    auto main = timelineOwner (Wrapper::wrapperType_Standalone, clipRangeRate);
    auto* timeline = new RecordingTimeline();
    main->captureTimeline.reset (timeline);

    const struct
    {
        int counted;
        bool allowed;
    } cases[] = { { 0, true }, { 1021, true }, { 1022, false }, { 1500, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.counted);
        main->statusMessage.clear();
        timeline->calls.clear();
        timeline->clips = c.counted;

        EXPECT_EQ (main->canAppendStandaloneClip(), c.allowed);
        EXPECT_EQ (main->statusMessage, c.allowed ? "" : "Remove a clip before adding more.");
        EXPECT_EQ (timeline->calls.front(), "saveActive") << "the take in front of the user counts too";
    }

    auto plugin = timelineOwner (Wrapper::wrapperType_VST3, clipRangeRate);
    auto* pluginTimeline = new RecordingTimeline();
    plugin->captureTimeline.reset (pluginTimeline);
    pluginTimeline->clips = 5000;
    EXPECT_TRUE (plugin->canAppendStandaloneClip());
    EXPECT_TRUE (plugin->statusMessage.isEmpty());
}
} // namespace teqo::test
