#include "commands/WorkspaceSnapshot.h"

#include "commands/CommandNotices.h"
#include "service/ServiceConfig.h"
#include "tests/commands/SnapshotTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::FakeSnapshotEditor;
using test::SnapshotRole;

// A processor of one kind with its editor, signed in.
class SnapshotOf
{
public:
    explicit SnapshotOf (SnapshotRole role) : processor (test::makeSnapshotProcessor (role, document)), editor (*processor)
    {
        editor.signIn ("token-a");
    }

    test::SimulatedDocumentController document;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    FakeSnapshotEditor editor;
};

//==============================================================================
// What each kind of processor offers the page, and how it names its environment.
struct SnapshotRoleCase
{
    const char* name;
    SnapshotRole role;
    bool standaloneOutsideAra; // clip playback, microphone capture, job audition, reference recording, ...
    bool standaloneTransport;
    bool timelineDelete;
    int timelineHeight;
    const char* playbackMode;
    const char* format;
    const char* daw;
};

class SnapshotRoles : public ::testing::TestWithParam<SnapshotRoleCase>
{
};

TEST_P (SnapshotRoles, OfferWhatTheProcessorCanDo)
{
    const auto& row = GetParam();
    SnapshotOf fixture (row.role);
    const auto state = fixture.editor.snapshot();
    const auto standalone = row.role == SnapshotRole::standaloneMain || row.role == SnapshotRole::standaloneWorker;

    for (const auto* key : { "nativeJobAudition", "nativeClipPlayback", "nativeMicrophoneCapture", "nativeReferenceRecording",
                             "nativeAudioImportPreservesSetup" })
        EXPECT_EQ ((bool) state[key], row.standaloneOutsideAra) << key;

    for (const auto* key : { "nativeVocalPreviewDaw", "nativeHistoryDownloads", "nativeJobDrag" })
        EXPECT_EQ ((bool) state[key], ! standalone) << key;

    EXPECT_EQ ((bool) state["nativeMicrophoneSettings"], standalone);
    EXPECT_EQ ((bool) state["nativeLibraryPreviewRouting"], ! row.standaloneOutsideAra);
    EXPECT_EQ ((bool) state["nativeStandaloneTransport"], row.standaloneTransport);
    EXPECT_EQ ((bool) state["nativeTimelineDelete"], row.timelineDelete);
    EXPECT_EQ ((bool) state["multiClipCapture"], row.timelineDelete);
    EXPECT_EQ ((int) state["editorLayout"]["timelineHeight"], row.timelineHeight);
    EXPECT_EQ (state["playbackMode"].toString(), row.playbackMode);
    EXPECT_EQ (state["format"].toString(), row.format);
    EXPECT_EQ (state["daw"].toString(), row.daw);
    EXPECT_EQ (state["os"].toString(), clientOperatingSystem());
    EXPECT_EQ ((bool) state["araAutomaticSource"], row.role == SnapshotRole::plugInWithAra);

    // Standalone outside an ARA host, previews never go through a host, whatever was stored.
    fixture.processor->libraryPreviewThroughDaw = true;
    EXPECT_EQ ((bool) fixture.editor.snapshot()["libraryPreviewThroughDaw"], ! row.standaloneOutsideAra);
}

// The test program is no host the framework recognises, so a plug-in names none.
INSTANTIATE_TEST_SUITE_P (Kinds, SnapshotRoles,
                          ::testing::Values (SnapshotRoleCase { "StandaloneMain", SnapshotRole::standaloneMain, true, true, true, 232, "standalone",
                                                        "Standalone", "Standalone" },
                                             SnapshotRoleCase { "StandaloneWorker", SnapshotRole::standaloneWorker, true, false, false, 152,
                                                        "standalone", "Standalone", "Standalone" },
                                             SnapshotRoleCase { "PlugIn", SnapshotRole::plugIn, false, false, true, 190, "daw", "VST3", "" },
                                             SnapshotRoleCase { "PlugInWithAra", SnapshotRole::plugInWithAra, false, false, false, 190, "ara",
                                                        "VST3", "" }),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (SnapshotCapabilities, TheDrawerAndTheClipViewAreReadAtEverySnapshot)
{
    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& editor = fixture.editor;

    EXPECT_EQ (juce::JSON::toString (editor.snapshot()["nativeDrawer"], true), R"({"supported": true, "open": false})");
    editor.drawerOpen = true;
    editor.viewVisible = false;
    const auto state = editor.snapshot();
    EXPECT_TRUE ((bool) state["nativeDrawer"]["open"]);
    EXPECT_FALSE ((bool) state["nativeTimelineVisible"]);
}

//==============================================================================
// Dirovi zoda: the countdowns are read against the time since the reply arrived.
struct ZodaCase
{
    const char* name;
    const char* reply;
    double replyAgeMs;
    int remaining;
    int seasonRemaining;
};

TEST (SnapshotDiroviZoda, CountsDownTheSessionAndTheSeasonInWholeSecondsUp)
{
    const std::vector<ZodaCase> cases {
        { "session of 90.2 s read 10 s later",
          R"({"server_now": "2026-03-01T12:00:00.000Z", "active_session": {"expires_at": "2026-03-01T12:01:30.200Z"}})", 10000.0, 81, 0 },
        { "session that ended before the server's time",
          R"({"server_now": "2026-03-01T12:00:00.000Z", "active_session": {"expires_at": "2026-03-01T11:59:00.000Z"}})", 0.0, 0, 0 },
        { "season of an hour read at once",
          R"({"server_now": "2026-03-01T12:00:00.000Z", "season": {"ends_at": "2026-03-01T13:00:00.000Z", "name": "Spring"}})", 0.0, 0, 3600 },
        { "no reply", "null", 0.0, 0, 0 },
    };

    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& editor = fixture.editor;
    editor.snapshot();

    for (const auto& row : cases)
    {
        editor.zoda.reply = test::jsonValue (row.reply);
        editor.zoda.replyTimeMs = juce::Time::getMillisecondCounterHiRes() - row.replyAgeMs;
        const auto zoda = editor.snapshot()["diroviZoda"];

        EXPECT_EQ ((int) zoda["remaining_seconds"], row.remaining) << row.name;
        EXPECT_EQ ((int) zoda["season_remaining_seconds"], row.seasonRemaining) << row.name;
        EXPECT_EQ (zoda["active_session"].isVoid(), editor.zoda.reply["active_session"].isVoid()) << row.name << ": the reply is the base";
    }
}

TEST (SnapshotDiroviZoda, AQuietRefreshIsNotBusyButTheAccountIsPreparing)
{
    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& editor = fixture.editor;
    editor.snapshot();

    struct Row
    {
        const char* name;
        bool running;
        bool quiet;
        bool busy;
        bool preparing;
    };

    for (const auto& row : { Row { "nothing runs", false, false, false, false },
                             Row { "first load, enrolment or activation", true, false, true, true },
                             Row { "refresh of a loaded pass", true, true, false, true } })
    {
        editor.zoda.requestRunning = row.running;
        editor.zoda.quietRefresh = row.quiet;
        const auto state = editor.snapshot();
        EXPECT_EQ ((bool) state["diroviZoda"]["busy"], row.busy) << row.name;
        EXPECT_EQ ((bool) state["account"]["preparing"], row.preparing) << row.name;
    }
}

TEST (SnapshotConnection, DescribesOneMomentOfTheConnectionState)
{
    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& connection = fixture.processor->serviceConnection;
    auto& editor = fixture.editor;

    connection.beginProbe();
    connection.beginProbe();
    EXPECT_EQ (juce::JSON::toString (editor.snapshot()["connection"], true), R"({"status": "checking", "checking": true, "canProcess": false})");

    connection.record (true);
    EXPECT_EQ (juce::JSON::toString (editor.snapshot()["connection"], true), R"({"status": "online", "checking": true, "canProcess": true})");

    connection.record (false);
    EXPECT_EQ (editor.snapshot()["connection"]["status"].toString(), "offline");
}

//==============================================================================
// Microphone notices disappear once the microphone may be used, and always in a plug-in.
struct SnapshotMicrophoneCase
{
    const char* name;
    SnapshotRole role;
    MicrophoneAuthorisation answer;
    juce::String notice;
    bool cleared;
    bool granted;
};

TEST (SnapshotMicrophone, NoticesGoOnceTheMicrophoneMayBeUsed)
{
    const auto enable = juce::String (commandNotice::microphoneAccess[0]);
    const auto settings = juce::String (commandNotice::microphoneAccess[1]);
    const auto allow = juce::String (commandNotice::microphoneAccess[2]);

    const std::vector<SnapshotMicrophoneCase> cases {
        { "standalone, access granted", SnapshotRole::standaloneMain, MicrophoneAuthorisation::authorised, settings, true, true },
        { "standalone, no permission system", SnapshotRole::standaloneMain, MicrophoneAuthorisation::noPermissionSystem, allow, true, true },
        { "standalone, access denied", SnapshotRole::standaloneMain, MicrophoneAuthorisation::denied, enable, false, false },
        { "standalone, not decided yet", SnapshotRole::standaloneMain, MicrophoneAuthorisation::notDetermined, enable, false, false },
        { "plug-in", SnapshotRole::plugIn, MicrophoneAuthorisation::denied, allow, true, false },
        { "plug-in bound to ARA", SnapshotRole::plugInWithAra, MicrophoneAuthorisation::authorised, enable, true, false },
        { "a notice with a trailing space", SnapshotRole::standaloneMain, MicrophoneAuthorisation::authorised, enable + " ", false, true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        SnapshotOf fixture (row.role);
        auto& editor = fixture.editor;
        auto& processor = *fixture.processor;
        const auto clipId = processor.workspace.getClipId();

        editor.microphone.answer = row.answer;
        editor.editorNotice = row.notice;
        processor.parkedWorkspace.presentation = test::jsonValue (R"({"size": 2})");
        processor.parkedWorkspace.presentation.getDynamicObject()->setProperty ("notice", row.notice);
        processor.workspace.setPresentation (test::jsonValue (R"({"clipId": ")" + clipId + R"(", "view": "library"})"));
        auto presentation = processor.workspace.getPresentation();
        presentation.getDynamicObject()->setProperty ("notice", row.notice);
        processor.workspace.setPresentation (presentation);

        const auto state = editor.snapshot();
        const auto expectedNotice = row.cleared ? juce::String() : row.notice;

        EXPECT_EQ (state["billingNotice"].toString(), expectedNotice);
        EXPECT_EQ (editor.editorNotice, expectedNotice);
        EXPECT_EQ (processor.parkedWorkspace.presentation["notice"].toString(), expectedNotice);
        EXPECT_EQ (state["workspace"]["presentation"]["notice"].toString(), expectedNotice);
        EXPECT_EQ (processor.workspace.getPresentation()["notice"].toString(), expectedNotice) << "stored back";
        EXPECT_EQ ((bool) state["microphonePermissionGranted"], row.granted);
        EXPECT_EQ ((bool) state["microphonePermissionRequired"], ! row.cleared && row.notice.trim() == row.notice);
    }
}

//==============================================================================
TEST (SnapshotCheckout, ShowsThePlanOnlyWhileItsStatusShows)
{
    struct Row
    {
        const char* name;
        const char* plan;
        const char* status;
        bool pageShown;
        const char* shownPlan;
        bool subscriptionVisible;
        bool covered;
    };

    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& editor = fixture.editor;

    for (const auto& row : { Row { "subscription page open", "subscription", "open", true, "subscription", true, true },
                             Row { "a price on its page", "price_123", "open", true, "price_123", false, true },
                             Row { "page hidden, no status", "subscription", "", false, "", false, false },
                             Row { "page shown without a status", "subscription", "", true, "", true, true } })
    {
        editor.checkoutState = { row.plan, row.status, 7, row.pageShown };
        const auto state = editor.snapshot();
        EXPECT_EQ (state["billingCheckout"]["plan"].toString(), row.shownPlan) << row.name;
        EXPECT_EQ (state["billingCheckout"]["status"].toString(), row.status) << row.name;
        EXPECT_EQ ((int) state["billingCheckout"]["revision"], 7) << row.name;
        EXPECT_EQ ((bool) state["subscriptionVisible"], row.subscriptionVisible) << row.name;
        EXPECT_EQ ((bool) state["creditReceiptCovered"], row.covered) << row.name;
    }
}

TEST (SnapshotCreditReceipt, BelongsToTheAccountSessionItWasWatchedIn)
{
    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& editor = fixture.editor;
    editor.session = 3;
    editor.receipt = { test::jsonValue (R"({"credits": 500})"), "token-a", 3 };
    EXPECT_EQ ((int) editor.snapshot()["creditReceipt"]["credits"], 500);

    // Signed out and in again with the same account: a new session hides the old receipt.
    editor.signIn ({});
    ++editor.session;
    EXPECT_TRUE (editor.snapshot()["creditReceipt"].isVoid());
    editor.signIn ("token-a");
    ++editor.session;
    EXPECT_TRUE (editor.snapshot()["creditReceipt"].isVoid());

    editor.restorePending = true;
    EXPECT_FALSE ((bool) editor.snapshot()["creditReceiptActive"]);
}

//==============================================================================
TEST (SnapshotAccount, PublishesCachesOnlyForTheTokenAndUserTheyWereMadeFor)
{
    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& editor = fixture.editor;
    auto& processor = *fixture.processor;

    {
        const std::scoped_lock hold (processor.cloudJobLock);
        processor.audioRecoverySetting = test::jsonValue (R"({"enabled": true, "revision": 4})");
        processor.audioRecoverySettingToken = "token-old";
    }
    EXPECT_EQ (juce::JSON::toString (editor.snapshot()["audioRecovery"], true), R"({"busy": false, "message": ""})");

    {
        const std::scoped_lock hold (processor.cloudJobLock);
        processor.audioRecoverySettingToken = "token-a";
    }
    EXPECT_EQ (juce::JSON::toString (editor.snapshot()["audioRecovery"], true), R"({"enabled": true, "revision": 4, "busy": false, "message": ""})");

    // Linked providers of another user are not this user's; with no user id known yet they are.
    editor.connections = { true, test::jsonValue (R"({"supported": true, "providers": []})"), "token-a", "user-9" };
    EXPECT_TRUE (editor.snapshot()["accountConnections"].isVoid());
    editor.editorAccount.userId.clear();
    EXPECT_TRUE ((bool) editor.snapshot()["accountConnections"]["supported"]);
    editor.connections.token = "token-old";
    EXPECT_TRUE (editor.snapshot()["accountConnections"].isVoid());

    // Premium follows the editor's sign-in flag alone.
    editor.editorPremium = true;
    processor.accountToken = "token-other";
    const auto mismatched = editor.snapshot()["account"];
    EXPECT_TRUE ((bool) mismatched["premium"]);
    EXPECT_FALSE ((bool) mismatched["signedIn"]);
    editor.signIn ({});
    EXPECT_FALSE ((bool) editor.snapshot()["account"]["premium"]);
}

TEST (SnapshotAccount, PreparingWhileAnyAccountLoadRunsElseWhileTheCatalogueLoads)
{
    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& editor = fixture.editor;
    editor.snapshot();

    EXPECT_FALSE ((bool) editor.snapshot()["account"]["preparing"]);

    editor.catalog.value = test::jsonValue (R"({"loading": true, "models": []})");
    EXPECT_TRUE ((bool) editor.snapshot()["account"]["preparing"]);
    editor.catalog.value = test::jsonValue (R"({"loading": false})");

    for (const auto& start : std::vector<std::function<void()>> { [&] { editor.refreshRunning = true; },
                                                                  [&] { editor.clone.loading = true; },
                                                                  [&] { editor.voicesState.busy = true; },
                                                                  [&] { editor.profileState.busy = true; } })
    {
        start();
        EXPECT_TRUE ((bool) editor.snapshot()["account"]["preparing"]);
        editor.refreshRunning = editor.clone.loading = editor.voicesState.busy = editor.profileState.busy = false;
    }
}

//==============================================================================
TEST (SnapshotVocalPreview, NamesWhatOnlyNativeCodeKnowsAndExpiresThePreview)
{
    SnapshotOf fixture (SnapshotRole::plugIn);
    auto& editor = fixture.editor;
    auto& processor = *fixture.processor;
    auto& preview = processor.vocalPreview;
    editor.snapshot();

    EXPECT_EQ (juce::JSON::toString (editor.snapshot()["vocalPreview"], true),
               R"({"followingDaw": false, "original": false, "canFollowDaw": false, "playing": false, "ready": false})");

    const auto now = (double) juce::Time::currentTimeMillis();
    const auto later = juce::Time ((juce::int64) now + 60000).toISO8601 (true);

    struct Row
    {
        const char* name;
        juce::String expiresAt;
        double localExpiry;
        bool ready;
    };

    for (const auto& row : { Row { "future on both clocks", later, now + 60000.0, true },
                             Row { "the local expiry passed", later, now - 1.0, false },
                             Row { "no service expiry, future local expiry", {}, now + 60000.0, true },
                             Row { "the service expiry passed", juce::Time ((juce::int64) now - 1000).toISO8601 (true), now + 60000.0, false } })
    {
        preview.object = test::jsonValue (R"({"ready": true, "seconds": 8})");
        if (row.expiresAt.isNotEmpty())
            preview.object.getDynamicObject()->setProperty ("expiresAt", row.expiresAt);
        preview.expiresAt.store (row.localExpiry);

        EXPECT_EQ ((bool) editor.snapshot()["vocalPreview"]["ready"], row.ready) << row.name;
    }

    // The audition bus plays the preview while the page's own player does not.
    preview.object.getDynamicObject()->setProperty ("browserPlaying", false);
    juce::AudioBuffer<float> audio (1, 44100);
    audio.clear();
    ASSERT_TRUE (processor.startPreviewAudio (audio, 44100.0, VocalPreview::auditionId, 0.0, true));
    EXPECT_TRUE ((bool) editor.snapshot()["vocalPreview"]["playing"]);
    processor.pauseWorkspaceJob();
    EXPECT_FALSE ((bool) editor.snapshot()["vocalPreview"]["playing"]);
}

TEST (SnapshotClone, ShowsTheLocalReferenceAndTheAccessOfTheSignedInAccount)
{
    SnapshotOf fixture (SnapshotRole::standaloneMain);
    auto& editor = fixture.editor;
    auto& references = fixture.processor->cloneReferences;
    editor.snapshot();

    editor.clone.granted = true;
    editor.clone.transposeLimit = 24;
    editor.clone.reference = test::jsonValue (R"({"id": "from-the-service"})");
    editor.clone.stackQuotes = test::jsonValue (R"({"double": {"credits_per_second": 2}})");

    auto clone = editor.snapshot()["clone"];
    EXPECT_EQ (clone["localStatus"].toString(), "none");
    EXPECT_EQ (clone["reference"]["id"].toString(), "from-the-service");
    EXPECT_EQ (clone["consentVersion"].toString(), "2026-10-08");
    EXPECT_TRUE ((bool) clone["entitled"]);
    EXPECT_EQ ((int) clone["transposeLimit"], 24);

    const auto file = test::temporaryHome().getChildFile ("reference.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    const auto reference = test::jsonValue (R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5})");
    {
        const juce::ScopedLock hold (references.lock);
        auto record = test::jsonValue (R"({"selection": {"start": 1.5, "seconds": 8}})");
        record.getDynamicObject()->setProperty ("reference", reference);
        record.getDynamicObject()->setProperty ("path", file.getFullPathName());
        references.references.add (record);
    }
    editor.currentReference = reference;

    clone = editor.snapshot()["clone"];
    EXPECT_EQ (clone["localStatus"].toString(), "ready");
    EXPECT_EQ (clone["reference"]["name"].toString(), "My voice");
    EXPECT_EQ ((double) clone["selection"]["start"], 1.5);

    file.deleteFile();
    EXPECT_EQ (editor.snapshot()["clone"]["localStatus"].toString(), "missing");

    // The access is the signed-in account's only: here the cache has not moved to the empty
    // account yet, and still it grants nothing.
    fixture.processor->accountToken = "token-other";
    editor.clone.account = "";
    EXPECT_FALSE ((bool) editor.snapshot()["clone"]["entitled"]);
    EXPECT_EQ (editor.count ("reset clone access"), 1);
}
} // namespace
} // namespace teqo
