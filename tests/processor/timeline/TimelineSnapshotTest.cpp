#include "processor/timeline/TimelineSnapshot.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

AraTimelineClip entry (std::uint64_t id, double start, double duration, double sourceStart = 0.0)
{
    AraTimelineClip clip;
    clip.id = id;
    clip.clipId = "clip" + juce::String (id);
    clip.start = start;
    clip.duration = duration;
    clip.sourceStart = sourceStart;
    clip.sourceDuration = duration;
    return clip;
}

struct TimelineViews : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
    CapturedClipTimeline& timeline = timelineOf (*main);

    const AraTimelineClip* shown (const CapturedClipTimeline::Clip& clip, const AraTimelineSnapshot& snapshot) const
    {
        for (const auto& e : snapshot.clips)
            if (e.id == clip.sequence)
                return &e;
        return nullptr;
    }
};
} // namespace

TEST (TimelineSnapshotCut, ARecordOverTakeCutsWhatItCoversAndKeepsWhatItTouches)
{
    struct Case
    {
        const char* name;
        AraTimelineClip clip;
        std::vector<std::pair<double, double>> parts; // start, sourceStart
    };

    // The take covers [2, 3).
    const std::vector<Case> cases {
        { "spanning", entry (1, 1.0, 4.0, 0.5), { { 1.0, 0.5 }, { 3.0, 2.5 } } },
        { "ends where the take starts", entry (2, 0.0, 2.0), { { 0.0, 0.0 } } },
        { "starts where the take ends", entry (3, 3.0, 1.0, 0.25), { { 3.0, 0.25 } } },
        { "inside", entry (4, 2.25, 0.5), {} },
        { "reaching in from the left", entry (5, 1.5, 1.0, 1.0), { { 1.5, 1.0 } } },
    };

    for (const auto& c : cases)
    {
        std::vector<AraTimelineClip> clips { c.clip };
        timelineSnapshot::cutAroundLiveTake (clips, 2.0, 1.0);
        ASSERT_EQ (clips.size(), c.parts.size()) << c.name;

        for (size_t i = 0; i < clips.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (clips[i].start, c.parts[i].first) << c.name;
            EXPECT_DOUBLE_EQ (clips[i].sourceStart, c.parts[i].second) << c.name;
            EXPECT_DOUBLE_EQ (clips[i].sourceDuration, clips[i].duration) << c.name;
            EXPECT_EQ (clips[i].clipId, c.clip.clipId) << c.name;
        }
    }

    // The source advances by the clip's own ratio of source to timeline time.
    auto stretched = entry (6, 0.0, 4.0);
    stretched.sourceDuration = 2.0;
    std::vector<AraTimelineClip> clips { stretched };
    timelineSnapshot::cutAroundLiveTake (clips, 1.0, 1.0);
    ASSERT_EQ (clips.size(), 2u);
    EXPECT_DOUBLE_EQ (clips[1].sourceStart, 1.0);
    EXPECT_DOUBLE_EQ (clips[1].sourceDuration, 1.0);
}

TEST (TimelineSnapshotCut, EqualStartsAreOrderedById)
{
    std::vector<AraTimelineClip> clips { entry (9, 1.0, 1.0), entry (3, 1.0, 1.0), entry (5, 0.5, 1.0) };
    timelineSnapshot::sortTakes (clips);
    EXPECT_EQ (clips[0].id, 5u);
    EXPECT_EQ (clips[1].id, 3u);
    EXPECT_EQ (clips[2].id, 9u);
}

TEST (TimelineSnapshotSource, AProcessorWithoutATimelineShowsNothing)
{
    auto worker = makeProcessor (Wrapper::wrapperType_Standalone, true);
    const auto snapshot = worker->araTimelineSnapshot();
    EXPECT_FALSE (snapshot.available);
    EXPECT_TRUE (snapshot.clips.empty());
    EXPECT_EQ (snapshot.transport.sampleRate, 44100.0);
    EXPECT_EQ (snapshot.transport.timeSignatureNumerator, 4);
    EXPECT_EQ (snapshot.transport.timeSignatureDenominator, 4);
    EXPECT_FALSE (snapshot.transport.valid);

    juce::String message;
    EXPECT_FALSE (worker->selectAraTimelineClip (1, message));
    EXPECT_EQ (message, "ARA is unavailable.");

    EXPECT_NE (worker->timelineWaveformCache(), nullptr);
    EXPECT_EQ (worker->timelineWaveformCache(), worker->timelineWaveformCache()) << "one store per processor";
    EXPECT_EQ (worker->timelineWaveformCache()->byteBudget, 16'777'216u);
    EXPECT_EQ (worker->timelineWaveformCache()->entryBudget, 64u);
}

TEST_F (TimelineViews, ShowsVisiblePlacedTakesWithTheirRanges)
{
    auto& first = recordTake (*main, 0.0, 1.0, 0.1f);
    auto& hidden = recordTake (*main, 2.0, 1.0, 0.2f);
    auto& unplaced = recordTake (*main, 4.0, 1.0, 0.3f);
    auto& last = recordTake (*main, 6.0, 2.0, 0.4f, 0.5f);
    hidden.hidden = true;
    unplaced.placed = false;

    const auto snapshot = main->araTimelineSnapshot();
    ASSERT_TRUE (snapshot.available);
    ASSERT_EQ (snapshot.clips.size(), 2u);
    EXPECT_EQ (shown (hidden, snapshot), nullptr);
    EXPECT_EQ (shown (unplaced, snapshot), nullptr);

    const auto* a = shown (first, snapshot);
    const auto* b = shown (last, snapshot);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (a->clipId, first.id);
    EXPECT_EQ (a->laneName, "Recorded takes");
    EXPECT_FALSE (a->selected);
    EXPECT_TRUE (a->editable);
    EXPECT_TRUE (a->hasOriginal);
    EXPECT_FALSE (a->hasProcessed);
    EXPECT_DOUBLE_EQ (a->audioLength, 1.0);
    EXPECT_TRUE (b->selected) << "the take loaded last";
    EXPECT_TRUE (b->hasProcessed);
    EXPECT_DOUBLE_EQ (b->start, 6.0);
    EXPECT_DOUBLE_EQ (b->duration, 2.0);
    EXPECT_DOUBLE_EQ (b->processedDuration, 2.0);
    EXPECT_EQ (b->progress, -1.0f);

    main->microphoneRequestPending = true;
    for (const auto& e : main->araTimelineSnapshot().clips)
        EXPECT_FALSE (e.editable) << "nothing is edited while a take starts";
}

TEST_F (TimelineViews, TheWaveformKeyFollowsTheAudio)
{
    auto& take = recordTake (*main, 0.0, 1.0, 0.1f);
    const auto before = shown (take, main->araTimelineSnapshot())->waveformKey;
    EXPECT_TRUE (before.startsWith (take.id + ":"));
    EXPECT_EQ (shown (take, main->araTimelineSnapshot())->waveformKey, before) << "unchanged audio keeps its key";

    holdTake (*main, 0.0, 48000, 0.1f, 0.7f);
    const auto after = shown (take, main->araTimelineSnapshot())->waveformKey;
    EXPECT_NE (after, before) << "a result changed the clip's audio";
}

TEST_F (TimelineViews, SelectionRefusalsAndLoads)
{
    auto& first = recordTake (*main, 0.0, 1.0, 0.1f);
    auto& second = recordTake (*main, 2.0, 1.0, 0.2f);

    struct Case
    {
        const char* name;
        std::function<void (AudioPluginAudioProcessor&)> arrange;
        std::uint64_t id;
        const char* message;
    };

    const std::vector<Case> cases {
        { "recording", [] (auto& p) { p.recordData = true; }, first.sequence, "Stop recording before selecting another take." },
        { "asking for the microphone", [] (auto& p) { p.microphoneRequestPending = true; }, first.sequence,
          "Stop recording before selecting another take." },
        { "armed", [] (auto& p) { p.captureArmed = true; }, first.sequence, "Stop recording before selecting another take." },
        { "reviewing", [] (auto& p) { p.workspace.stageReplacement ({}, {}, false, "prompt", "record", {}); }, first.sequence,
          "Finish reviewing this change first." },
        { "unknown", [] (auto&) {}, 999, "This take is unavailable." },
    };

    for (const auto& c : cases)
    {
        c.arrange (*main);
        juce::String message = "untouched";
        EXPECT_FALSE (main->selectAraTimelineClip (c.id, message)) << c.name;
        EXPECT_EQ (message, c.message) << c.name;
        EXPECT_EQ (timeline.activeClip(), &second) << c.name;
        main->recordData = false;
        main->microphoneRequestPending = false;
        main->captureArmed = false;
        main->workspace.clearReplacement (true);
    }

    first.hidden = true;
    juce::String message;
    EXPECT_FALSE (main->selectAraTimelineClip (first.sequence, message));
    EXPECT_EQ (message, "This take is unavailable.");
    first.hidden = false;

    // Selecting the active take stores nothing: a change made since stays out of its clip.
    const auto stored = second.state;
    main->voice = "Soprano";
    message = "untouched";
    EXPECT_TRUE (main->selectAraTimelineClip (second.sequence, message));
    EXPECT_EQ (second.state, stored);
    EXPECT_EQ (message, "untouched");

    EXPECT_TRUE (main->selectAraTimelineClip (first.sequence, message));
    EXPECT_EQ (timeline.activeClip(), &first);
    EXPECT_EQ (main->workspace.getClipId(), first.id);
    EXPECT_NE (second.state, stored) << "the clip left behind was stored first";
}
} // namespace teqo::test
