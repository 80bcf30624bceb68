#include "processor/timeline/TimelineSnapshot.h"
#include "tests/processor/ara/SynchronizerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace teqo::test
{
namespace
{
class RegionTimeline : public ClipSynchronizer
{
protected:
    RegionTimeline() { editors[&processor]; }

    const AraTimelineClip* entryOf (const AraTimelineSnapshot& snapshot, ara::PlaybackRegion& r)
    {
        const auto token = host.controller().timelineToken (&r);

        for (const auto& clip : snapshot.clips)
            if (clip.id == token)
                return &clip;

        return nullptr;
    }

    void settledCycle()
    {
        sync.timerCallback();
        now += 200.0;
        sync.timerCallback();
    }
};

TEST_F (RegionTimeline, ShowsPlayableRegionsByLaneThenTimeWithTheirNames)
{
    auto& lead = host.addSequence (-1);
    lead.name = "Lead vocal";
    auto& unnamedSource = host.addSource (48000.0, 4.0, 1);
    auto& late = host.addRegion (host.addModification (unnamedSource), 0.0, 1.0, 30.0, &lead);
    region.name = "Verse";
    source.name = "Take 3";
    auto& empty = host.addRegion (modification, 0.0, 1.0, 40.0, &track);
    empty.properties.durationInPlaybackTime = 0.0;
    auto& endless = host.addRegion (modification, 0.0, 1.0, 50.0, &track);
    endless.properties.durationInPlaybackTime = std::numeric_limits<double>::infinity();

    const auto snapshot = processor.araTimelineSnapshot();

    ASSERT_TRUE (snapshot.available);
    ASSERT_EQ (snapshot.clips.size(), 3u) << "no region of zero or infinite length";
    EXPECT_EQ (snapshot.clips[0].id, host.controller().timelineToken (&late)) << "the lower lane first, though later";
    EXPECT_EQ (snapshot.clips[0].name, "Audio clip");
    EXPECT_EQ (snapshot.clips[0].laneName, "Lead vocal");
    EXPECT_EQ (snapshot.clips[0].laneOrder, -1);
    EXPECT_EQ (snapshot.clips[1].name, "Verse");
    EXPECT_EQ (snapshot.clips[2].name, "Take 3") << "the source names an unnamed region";
    EXPECT_DOUBLE_EQ (snapshot.clips[1].sourceStart, 1.5);
    EXPECT_DOUBLE_EQ (snapshot.clips[1].sourceDuration, 2.0);
    EXPECT_TRUE (snapshot.clips[1].hasOriginal);
    EXPECT_TRUE (snapshot.clips[1].waveformKey.startsWith (juce::String (host.controller().sourceRevision (&source)) + ":"));

    host.edit ([&] { EXPECT_FALSE (processor.araTimelineSnapshot().available) << "not while the host edits"; });
}

TEST_F (RegionTimeline, ASelectionIsTakenAtOnceAndShownOnceTheClipIsIn)
{
    host.select (processor, { &region });
    settledCycle();
    giveResult (processor, 2.0);
    const auto firstClipId = processor.workspace.getClipId();
    host.select (processor, { &otherRegion });
    settledCycle();
    ASSERT_EQ (sync.activeRegion, &otherRegion);

    juce::String message = "unchanged";
    ASSERT_TRUE (processor.selectAraTimelineClip (host.controller().timelineToken (&region), message));
    EXPECT_TRUE (message.isEmpty());
    EXPECT_EQ (sync.activeRegion, &otherRegion) << "the switch waits for the cycle";
    EXPECT_EQ (host.controller().rememberedToken, host.controller().timelineToken (&region));

    auto pending = processor.araTimelineSnapshot();
    const auto* shown = entryOf (pending, region);
    ASSERT_NE (shown, nullptr);
    EXPECT_FALSE (shown->selected) << "the loaded region stays selected until the switch";
    EXPECT_EQ (shown->clipId, firstClipId) << "its saved values";
    EXPECT_TRUE (processor.sourceSyncing.load()) << "the processor's clip is pending";

    settledCycle();
    ASSERT_EQ (sync.activeRegion, &region);
    const auto loaded = processor.araTimelineSnapshot();
    const auto* selected = entryOf (loaded, region);
    const auto* other = entryOf (loaded, otherRegion);
    ASSERT_NE (selected, nullptr);
    ASSERT_NE (other, nullptr);
    EXPECT_TRUE (selected->selected);
    EXPECT_EQ (selected->clipId, processor.workspace.getClipId());
    EXPECT_FALSE (other->selected);
}

TEST_F (RegionTimeline, RefusalsSayWhy)
{
    struct Case
    {
        const char* name;
        std::function<void()> setup;
        std::uint64_t id;
        const char* message;
    };
    const auto token = host.controller().timelineToken (&otherRegion);
    const Case cases[] {
        { "unknown clip", [] {}, 999, "This clip is no longer available." },
        { "job on the processor", [this] { processor.processing = true; }, token,
          "Finish processing or close the confirmation before selecting another clip." },
        { "over the duration limit", [this] { processor.recordingLimitSeconds = 0; }, token, "New processing disabled" },
    };

    for (const auto& c : cases)
    {
        processor.processing = false;
        processor.recordingLimitSeconds = 90;
        c.setup();
        juce::String message;
        EXPECT_FALSE (processor.selectAraTimelineClip (c.id, message)) << c.name;
        EXPECT_EQ (message, c.message) << c.name;
        EXPECT_EQ (sync.pinnedToken, 0u) << c.name;
    }

    processor.processing = false;
    auto refusedDuringEdit = true;
    juce::String message;
    host.edit ([&] { refusedDuringEdit = ! processor.selectAraTimelineClip (token, message); });
    EXPECT_TRUE (refusedDuringEdit);
    EXPECT_EQ (message, "This clip is no longer available.");
}

TEST_F (RegionTimeline, TheDocumentsProcessorsShareOneThumbnailStore)
{
    auto& second = host.bindProcessor (48000.0);
    const auto store = processor.timelineWaveformCache();
    EXPECT_EQ (second.timelineWaveformCache(), store);
    EXPECT_EQ (store->byteBudget, 16777216u);

    auto unbound = makeProcessor (juce::AudioProcessor::wrapperType_Undefined, false);
    EXPECT_NE (unbound->timelineWaveformCache(), store);
}
} // namespace
} // namespace teqo::test
