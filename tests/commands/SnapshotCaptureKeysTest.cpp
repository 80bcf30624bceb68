#include "commands/WorkspaceSnapshot.h"

#include "platform/UpdateClient.h"
#include "tests/commands/SnapshotTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::FakeSnapshotEditor;
using test::SnapshotRole;

class SnapshotCapture : public ::testing::Test
{
protected:
    SnapshotCapture() { editor.signIn ("token-a"); }

    void stageReplacement() { processor->workspace.stageReplacement ("", {}, false, "Take 2", "audio", {}); }

    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    FakeSnapshotEditor editor { *processor };
};

TEST_F (SnapshotCapture, ATakeKeepsTheLimitItWasPreparedWith)
{
    struct Row
    {
        const char* name;
        int limit;
        int takeLimit;
        bool recording;
        juce::var shownLimit;
        juce::var shownTakeLimit;
    };

    for (const auto& row : { Row { "signed out", 90, 90, false, 90, 90 },
                             Row { "a policy lowered the limit while a take of 90 s records", 30, 90, true, 30, 90 },
                             Row { "the take ended", 30, 90, false, 30, 30 },
                             Row { "no limit", -1, 90, false, {}, {} } })
    {
        processor->recordingLimitSeconds = row.limit;
        processor->appliedLimitSeconds = row.takeLimit;
        processor->recordData = row.recording;
        const auto state = editor.snapshot();

        EXPECT_EQ (juce::JSON::toString (state["maxRecordingSeconds"]), juce::JSON::toString (row.shownLimit)) << row.name;
        EXPECT_EQ (juce::JSON::toString (state["recordingMaxSeconds"]), juce::JSON::toString (row.shownTakeLimit)) << row.name;
        EXPECT_TRUE (state["processingPolicy"].isVoid()) << row.name;
    }
}

TEST_F (SnapshotCapture, ReportsTheTimelineExportUntilItIsDropped)
{
    using Export = SnapshotTimeline::Export;

    struct Row
    {
        const char* name;
        Export job;
        const char* shown;
    };

    for (const auto& row : { Row { "none", {}, "null" },
                             Row { "running", { true, false, false, 0.25, {} }, R"({"busy": true, "progress": 0.25, "message": ""})" },
                             Row { "one clip exported", { true, true, true, 1.0, {} }, R"({"busy": false, "progress": 1.0, "message": "Clip exported."})" },
                             Row { "the timeline exported", { true, true, false, 1.0, {} },
                                   R"({"busy": false, "progress": 1.0, "message": "Timeline exported."})" },
                             Row { "failed", { true, true, false, 0.5, "Could not write the file. Choose another folder." },
                                   R"({"busy": false, "progress": 0.5, "message": "Could not write the file. Choose another folder."})" } })
    {
        editor.exportJob = row.job;
        EXPECT_EQ (juce::JSON::toString (editor.snapshot()["timelineExport"], true), row.shown) << row.name;
    }
}

TEST_F (SnapshotCapture, ShowsTheTuningInEffectAndWhatLocksIt)
{
    processor->sourceTuning.standaloneGlobalTuning = 0.5f;
    processor->sourceTuning.standaloneGlobalTuningKey = 2;
    processor->sourceTuning.standaloneGlobalTuningScale = "min";
    processor->sourceTuning.standaloneClipTuning = -1.0f;

    auto tuning = editor.snapshot()["sourceTuning"];
    EXPECT_EQ ((double) tuning["override"], -1.0);
    EXPECT_EQ ((double) tuning["effective"], 0.5);
    EXPECT_EQ ((int) tuning["key"], 2);
    EXPECT_EQ (tuning["scale"].toString(), "min");
    EXPECT_FALSE ((bool) tuning["locked"]);
    EXPECT_FALSE ((bool) tuning["clipLocked"]);

    stageReplacement();
    auto state = editor.snapshot();
    EXPECT_TRUE ((bool) state["sourceTuning"]["locked"]);
    EXPECT_TRUE ((bool) state["vocalLane"]["locked"]);
    EXPECT_TRUE ((bool) state["vocalLane"]["trackControls"]);
    processor->workspace.clearReplacement (true);

    for (auto* flag : { &processor->recordData, &processor->microphoneRequestPending })
    {
        flag->store (true);
        state = editor.snapshot();
        EXPECT_TRUE ((bool) state["sourceTuning"]["locked"]);
        EXPECT_TRUE ((bool) state["vocalLane"]["locked"]);
        flag->store (false);
    }

    processor->captureArmed = true;
    state = editor.snapshot();
    EXPECT_TRUE ((bool) state["sourceTuning"]["locked"]);
    EXPECT_FALSE ((bool) state["vocalLane"]["locked"]) << "the lane stays open while a take only waits";
    processor->captureArmed = false;

    processor->processing = true;
    EXPECT_TRUE ((bool) editor.snapshot()["sourceTuning"]["clipLocked"]);
    EXPECT_EQ ((double) editor.snapshot()["sessionTempo"], 120.0);
}

TEST_F (SnapshotCapture, ImportsAudioWhereATakeCouldBeAdded)
{
    test::SimulatedDocumentController document;

    struct Row
    {
        const char* name;
        SnapshotRole role;
        std::function<void (AudioPluginAudioProcessor&, FakeSnapshotEditor&)> arrange;
        bool canImport;
    };

    const auto none = [] (AudioPluginAudioProcessor&, FakeSnapshotEditor&) {};
    const auto processing = [] (AudioPluginAudioProcessor& p, FakeSnapshotEditor&) { p.processing = true; };

    for (const auto& row : { Row { "standalone, idle", SnapshotRole::standaloneMain, none, true },
                             Row { "standalone while a take processes", SnapshotRole::standaloneMain, processing, true },
                             Row { "a worker while it processes", SnapshotRole::standaloneWorker, processing, false },
                             Row { "a worker, idle", SnapshotRole::standaloneWorker, none, true },
                             Row { "recording", SnapshotRole::standaloneMain, [] (auto& p, auto&) { p.recordData = true; }, false },
                             Row { "armed to start", SnapshotRole::standaloneMain, [] (auto& p, auto&) { p.recordRequested = true; }, false },
                             Row { "asking for the microphone", SnapshotRole::standaloneMain,
                                   [] (auto& p, auto&) { p.microphoneRequestPending = true; }, false },
                             Row { "no import hook", SnapshotRole::standaloneMain, [] (auto&, auto& e) { e.importHook = false; }, false },
                             Row { "a plug-in", SnapshotRole::plugIn, none, false } })
    {
        auto rowProcessor = test::makeSnapshotProcessor (row.role, document);
        FakeSnapshotEditor rowEditor (*rowProcessor);
        rowEditor.signIn ("token-a");
        row.arrange (*rowProcessor, rowEditor);
        EXPECT_EQ ((bool) rowEditor.snapshot()["canImportAudio"], row.canImport) << row.name;
    }
}

TEST_F (SnapshotCapture, ReadsTheHostTransportAndTheUndoHistory)
{
    EXPECT_FALSE ((bool) editor.snapshot()["transportPlaying"]) << "no report and no valid snapshot";

    HostTimelineSnapshot playing;
    playing.isPlaying = true;
    playing.valid = true;
    processor->hostTimeline.write (playing);
    EXPECT_TRUE ((bool) editor.snapshot()["transportPlaying"]);

    // What the host reported through its transport notification wins over the snapshot.
    processor->aaxExtensions.hostTransportStateChanged (false);
    EXPECT_FALSE ((bool) editor.snapshot()["transportPlaying"]);

    struct Row
    {
        const char* name;
        SnapshotTimeline::Undo undo;
    };

    for (const auto& row : { Row { "empty history", { 0, false, false } }, Row { "one edit", { 1, true, false } },
                             Row { "the edit undone", { 2, false, true } } })
    {
        editor.undo = row.undo;
        const auto state = editor.snapshot();
        EXPECT_EQ ((juce::int64) state["undoRevision"], row.undo.revision) << row.name;
        EXPECT_EQ ((bool) state["canUndo"], row.undo.canUndo) << row.name;
        EXPECT_EQ ((bool) state["canRedo"], row.undo.canRedo) << row.name;
    }
}

TEST (SnapshotCaptureOfAnAraPlugIn, TakesItsSourceFromTheHostOnceSynchronised)
{
    test::SimulatedDocumentController document;
    auto processor = test::makeSnapshotProcessor (SnapshotRole::plugInWithAra, document);
    FakeSnapshotEditor editor (*processor);
    editor.signIn ("token-a");
    processor->recordBufferLen = 44100;
    const auto source = test::temporaryHome().getChildFile ("region.wav");
    ASSERT_TRUE (source.replaceWithText ("RIFF"));
    processor->userRecordingFilePath = source.getFullPathName();
    processor->sourceSyncing = true;

    auto state = editor.snapshot();
    EXPECT_FALSE ((bool) state["sourceAvailable"]);
    EXPECT_TRUE ((bool) state["sourceSyncing"]);
    EXPECT_TRUE ((bool) state["araAutomaticSource"]);
    EXPECT_EQ (state["clip"]["sourceRegister"]["status"].toString(), "unavailable") << "nothing to analyse while it arrives";

    processor->sourceSyncing = false;
    state = editor.snapshot();
    EXPECT_TRUE ((bool) state["sourceAvailable"]);
    EXPECT_FALSE ((bool) state["sourceSyncing"]);
    EXPECT_NE (state["clip"]["sourceRegister"]["status"].toString(), "unavailable");
}

TEST_F (SnapshotCapture, CarriesPreferencesCreditsAndTheStagedPrompt)
{
    editor.chosenPreferences = { true, true, false, "Could not save this setting. Please try again.", 3 };
    editor.balance = 1250;
    editor.rewardAddition = test::jsonValue (R"({"id": "r1", "credits": 10})");
    stageReplacement();

    const auto state = editor.snapshot();
    auto preferences = state["preferences"];
    EXPECT_EQ ((bool) preferences["automaticUpdates"], updates::client().cachedAutomaticDownloads());
    preferences.getDynamicObject()->removeProperty ("automaticUpdates");
    EXPECT_EQ (juce::JSON::toString (preferences, true),
               R"({"advancedMode": true, "reduceMotion": true, "warnBeforeOverdub": false, "updateNotice": "Could not save this setting. Please try again.", "size": 3})");
    EXPECT_EQ (juce::JSON::toString (state["credits"], true), R"({"balance": 1250, "rewardAddition": {"id": "r1", "credits": 10}})");
    EXPECT_EQ (state["replacement"]["name"].toString(), "Take 2");
    EXPECT_EQ (state["replacement"]["kind"].toString(), "audio");
}
} // namespace
} // namespace teqo
