#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Range = StandaloneClipRange;

struct BackingEdits : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (juce::AudioProcessor::wrapperType_Standalone, 48000.0);

    void SetUp() override { place (std::nullopt); }

    void place (std::optional<BackingTrackAnalysis> analysis)
    {
        auto track = std::make_shared<BackingTrackData>();
        auto audio = std::make_shared<juce::AudioBuffer<float>> (1, 480000); // ten seconds
        audio->clear();
        track->audio = audio;
        track->id = "track";
        track->sampleRate = 48000.0;
        track->analysis = std::move (analysis);
        const std::scoped_lock hold (main->processorMutex);
        main->backingTrack = track;
        main->publishBackingPlayback();
    }

    static BackingTrackAnalysis analysed (double bpm, double tempoConfidence)
    {
        BackingTrackAnalysis analysis;
        analysis.bpm = bpm;
        analysis.tempoConfidence = tempoConfidence;
        analysis.key = 9;
        analysis.scale = "min";
        analysis.keyConfidence = 0.9;
        return analysis;
    }
};
} // namespace

TEST_F (BackingEdits, RangeEditsAreCheckedAndRecordedOnce)
{
    const Range whole { 0.0, 0.0, 10.0, false };
    const struct
    {
        const char* name;
        juce::String id;
        Range before, after;
        bool accepted;
        const char* message;
        juce::String label;
    } cases[] = {
        { "another track", "other", whole, { 1.0, 0.0, 10.0, false }, false, "This backing track is no longer available.", {} },
        { "beyond the file", "track", whole, { 0.0, 5.0, 8.0, true }, false, "Choose a valid backing track range.", {} },
        { "a move", "track", whole, { 1.0, 0.0, 10.0, false }, true, "", "Move backing track" },
        { "a stale drag", "track", whole, { 2.0, 0.0, 10.0, false }, false, "The backing track changed. Try dragging again.", {} },
        { "0.01 samples away", "track", { 1.0, 0.0, 10.0, false }, { 1.0 + 0.005 / 48000.0, 0.0, 10.0, false }, true, "", {} },
        { "a trim", "track", { 1.0, 0.0, 10.0, false }, { 1.0, 1.0, 4.0, true }, true, "", "Trim backing track" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto edits = main->undoHistory->size();
        juce::String message;
        EXPECT_EQ (main->editStandaloneBacking (c.id, c.before, c.after, message), c.accepted);
        EXPECT_EQ (message, c.message);
        EXPECT_EQ (main->undoHistory->size(), edits + (c.label.isNotEmpty() ? 1u : 0u));

        if (c.label.isNotEmpty())
        {
            EXPECT_EQ (main->undoHistory->next (false)->label, c.label);
        }
    }

    EXPECT_DOUBLE_EQ (main->standaloneBackingAudio()->sourceStart, 1.0);
    EXPECT_DOUBLE_EQ ((double) main->standaloneBackingTrack["start"], 1.0);

    main->recordData = true;
    juce::String message;
    EXPECT_FALSE (main->editStandaloneBacking ("track", { 1.0, 1.0, 4.0, true }, { 2.0, 1.0, 4.0, true }, message));
    EXPECT_EQ (message, "Finish recording or reviewing this change before editing the backing track.");
    main->recordData = false;
}

TEST_F (BackingEdits, VolumeAndImportsAreRefusedWhileATakeRecords)
{
    main->setStandaloneBackingVolume (1.7f);
    EXPECT_EQ (main->backingVolume.load(), 1.0f);
    main->setStandaloneBackingVolume (0.25f);
    EXPECT_EQ (main->backingVolume.load(), 0.25f);
    EXPECT_EQ ((float) (double) main->standaloneBackingTrack["volume"], 0.25f);
    EXPECT_EQ (main->undoHistory->next (false)->label, "Change backing volume");

    main->recordData = true;
    main->setStandaloneBackingVolume (0.5f);
    EXPECT_EQ (main->backingVolume.load(), 0.25f);
    const juce::TemporaryFile file (".wav");
    ASSERT_TRUE (file.getFile().replaceWithText ("x"));
    EXPECT_FALSE (main->importStandaloneBacking (file.getFile(), {}));
    main->recordData = false;
    EXPECT_FALSE (main->importStandaloneBacking (file.getFile().getParentDirectory(), {})) << "a folder is no audio file";
}

TEST_F (BackingEdits, SnapshotTellsWhetherTheAnalysedTempoIsReliableAndInUse)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        std::optional<BackingTrackAnalysis> analysis;
        bool reliable, inUse;
    } cases[] = {
        { "no analysis", std::nullopt, false, false },
        { "0.1 bpm from the lane", analysed (120.1, 0.9), true, true },
        { "0.2 bpm from the lane", analysed (120.2, 0.9), true, false },
        { "an unsure tempo", analysed (120.0, 0.7), false, false },
        { "too slow", analysed (39.0, 0.9), false, false },
        { "too fast", analysed (240.5, 0.9), false, false },
        { "no confidence", analysed (120.0, nan), false, false },
    };

    ASSERT_EQ (main->standaloneVocalLane.load().tempo, 120.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        place (c.analysis);
        const auto snapshot = main->standaloneBackingSnapshot();
        EXPECT_EQ ((bool) snapshot["reliableTempo"], c.reliable);
        EXPECT_EQ ((bool) snapshot["usingTempo"], c.inUse);
    }
}

TEST_F (BackingEdits, SnapshotOffersTheKeyOnlyUntilTheUserDecided)
{
    place (analysed (120.0, 0.9));
    const auto offered = [this] { return (bool) main->standaloneBackingSnapshot()["suggestKey"]; };

    EXPECT_TRUE (offered()) << "no decision yet counts as pending";

    main->backingLoading = true;
    EXPECT_FALSE (offered()) << "a new import is loading";
    main->backingLoading = false;
    main->backingAnalysing = true;
    EXPECT_FALSE (offered()) << "the analysis still runs";
    main->backingAnalysing = false;

    main->respondStandaloneBackingKey ("track", false);
    EXPECT_EQ (main->standaloneBackingTrack["keyDecision"].toString(), "kept");
    EXPECT_FALSE (offered());

    auto unsure = analysed (120.0, 0.9);
    unsure.keyConfidence = 0.5;
    place (unsure);
    main->standaloneBackingTrack.getDynamicObject()->setProperty ("keyDecision", "pending");
    EXPECT_FALSE (offered()) << "an unsure key that is no candidate is never offered";
}

TEST_F (BackingEdits, SnapshotKeepsTheSavedStateAndSaysWhenEditsAreLocked)
{
    main->setStandaloneBackingVolume (0.25f);
    main->backingMessage = "Tempo analysis found no steady beat.";
    auto snapshot = main->standaloneBackingSnapshot();
    EXPECT_EQ ((double) snapshot["volume"], 0.25);
    EXPECT_EQ (snapshot["message"].toString(), "Tempo analysis found no steady beat.");
    EXPECT_FALSE ((bool) snapshot["locked"]);
    EXPECT_FALSE ((bool) snapshot["loading"]);

    snapshot.getDynamicObject()->setProperty ("volume", 0.75);
    EXPECT_EQ ((double) main->standaloneBackingTrack["volume"], 0.25) << "the snapshot is a copy";

    main->standaloneRecordStarting = true;
    EXPECT_TRUE ((bool) main->standaloneBackingSnapshot()["locked"]);
    main->standaloneRecordStarting = false;
    main->workspace.stageReplacement ({}, {}, false, "prompt", "record", {});
    EXPECT_TRUE ((bool) main->standaloneBackingSnapshot()["locked"]);
}
} // namespace teqo::test
