#include "commands/WorkspaceSnapshot.h"

#include "tests/commands/SnapshotTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <optional>

namespace teqo
{
namespace
{
using test::FakeSnapshotEditor;
using test::SnapshotRole;

// What a session controller publishes on its processor while it is attached.
struct AttachedSession
{
    explicit AttachedSession (AudioPluginAudioProcessor& owner) : processor (owner)
    {
        processor.sessionCommandHandler = [] (const juce::var&) {};
        processor.sessionDocument = test::jsonValue (R"({"name": "Untitled", "dirty": false})");
    }

    ~AttachedSession()
    {
        processor.sessionCommandHandler = nullptr;
        processor.sessionDocument = juce::var();
    }

    AudioPluginAudioProcessor& processor;
};

//==============================================================================
// Every top-level key in order with its JSON type, for each kind of processor: the checked-in
// list marks the keys only the standalone program's main processor has ("standalone"), and the
// one that also needs a session controller ("session").
struct KeyListCase
{
    const char* name;
    SnapshotRole role;
    bool sessionBody;
    int keys;
};

class SnapshotKeyList : public ::testing::TestWithParam<KeyListCase>
{
};

juce::String expectedListing (const KeyListCase& row)
{
    juce::StringArray expected;

    for (const auto& line : juce::StringArray::fromLines (juce::File (TEQO_SNAPSHOT_KEY_LIST).loadFileAsString()))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");

        if (line.startsWithChar ('#') || fields.size() < 2)
            continue;

        const auto mark = fields.size() > 2 ? fields[2] : juce::String();
        const auto standaloneMain = row.role == SnapshotRole::standaloneMain;

        if (mark.isEmpty() || (mark == "standalone" && standaloneMain) || (mark == "session" && standaloneMain && row.sessionBody))
            expected.add (fields[0] + " " + fields[1]);
    }

    return expected.joinIntoString ("\n");
}

TEST_P (SnapshotKeyList, MatchesTheCheckedInKeysInOrderWithTheirTypes)
{
    const auto& row = GetParam();
    test::SimulatedDocumentController document;
    auto processor = test::makeSnapshotProcessor (row.role, document);
    std::optional<AttachedSession> session;

    if (row.sessionBody)
        session.emplace (*processor);

    FakeSnapshotEditor editor (*processor);
    editor.signIn ("token-a");
    const auto state = editor.snapshot();

    juce::StringArray actual;
    for (const auto& property : state.getDynamicObject()->getProperties())
        actual.add (property.name.toString() + " " + test::jsonType (property.value));

    EXPECT_EQ (actual.size(), row.keys);
    EXPECT_EQ (actual.joinIntoString ("\n"), expectedListing (row));
}

INSTANTIATE_TEST_SUITE_P (Roles, SnapshotKeyList,
                          ::testing::Values (KeyListCase { "StandaloneMainWithSession", SnapshotRole::standaloneMain, true, 135 },
                                             KeyListCase { "StandaloneMain", SnapshotRole::standaloneMain, false, 134 },
                                             KeyListCase { "StandaloneWorker", SnapshotRole::standaloneWorker, false, 129 },
                                             KeyListCase { "PlugIn", SnapshotRole::plugIn, false, 129 },
                                             KeyListCase { "PlugInWithAra", SnapshotRole::plugInWithAra, false, 129 }),
                          [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
// A processor with what the page shows filled in: jobs, recipe, presentation, a vocal preview
// and the account caches.
class FilledSnapshot : public ::testing::Test
{
protected:
    FilledSnapshot()
    {
        editor.signIn ("token-a");
        editor.setOnline (true);

        auto& workspace = processor->workspace;
        const auto clipId = workspace.getClipId();
        workspace.setChoir (test::validChoir());
        workspace.setPresentation (test::jsonValue (R"({"clipId": ")" + clipId + R"(", "view": "library", "query": "alto"})"));
        workspace.remember (test::jsonValue (R"({"id": "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f", "clipId": ")" + clipId
                                             + R"(", "state": "succeeded", "preview": false, "created_at": "2026-01-02T10:00:00Z",
                                               "result_expires_at": "2999-01-01T00:00:00Z", "recovery": {"enabled": true},
                                               "client_context": {"clip_name": "take.wav", "clip_duration": 4.5},
                                               "settings": {"voice": "Alto"}})"));

        editor.transactionsState.reply = test::jsonValue (R"({"items": [{"id": "t1"}]})");
        editor.profileState.profile = test::jsonValue (R"({"artist_name": "Singer"})");
        editor.catalog.value = test::jsonValue (R"({"models": [{"id": "m1", "tags": ["pop"]}]})");
        editor.voicesState.list = test::jsonValue (R"([{"id": "v1"}])");
        editor.zoda.reply = test::jsonValue (R"({"enrolled": true, "rewards": [{"id": "r1"}]})");
        editor.policy = test::jsonValue (R"({"max_recording_seconds": 90})");
        editor.rewardAddition = test::jsonValue (R"({"id": "r1", "credits": 10})");

        // The first snapshot takes the caches over for the account, as the first publish does.
        editor.snapshot();
        processor->vocalPreview.object = test::jsonValue (R"({"clipId": ")" + clipId + R"(", "ready": true, "seconds": 8})");
    }

    // Account switches read the vocal preview policy of the new account.
    test::FakeService service;
    test::ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    FakeSnapshotEditor editor { *processor };
};

// Adds a key to every object and an element to every array of the value, at every depth.
void tamperWithEveryNode (const juce::var& value)
{
    if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            tamperWithEveryNode (property.value);

        object->setProperty ("tampered", true);
    }
    else if (auto* array = value.getArray())
    {
        for (const auto& element : *array)
            tamperWithEveryNode (element);

        array->add ("tampered");
    }
}

TEST_F (FilledSnapshot, IsTheSameTextForTheSameStateAndSharesNothingWithIt)
{
    const auto first = juce::JSON::toString (editor.snapshot());
    const auto returned = editor.snapshot();
    EXPECT_EQ (juce::JSON::toString (returned), first);

    // The job entries were annotated on copies.
    {
        const std::scoped_lock hold (processor->workspace.lock);
        ASSERT_EQ (processor->workspace.jobs.size(), 1);
        const auto& stored = processor->workspace.jobs.getReference (0);
        EXPECT_FALSE (stored.hasProperty ("matchesSelectedClip"));
        EXPECT_FALSE (stored.hasProperty ("cloudResult"));
        EXPECT_TRUE ((bool) returned["workspace"]["jobs"][0]["matchesSelectedClip"]);
    }

    tamperWithEveryNode (returned);
    EXPECT_EQ (juce::JSON::toString (editor.snapshot()), first);
}

//==============================================================================
// The account alignment: what an account switch resets and starts, once each.
TEST_F (FilledSnapshot, AnAccountSwitchResetsEveryCacheOnceAndStartsTheNewAccountsLoadsOnce)
{
    const auto uploadGeneration = processor->cloneReferences.intakeGeneration;
    const auto historyGeneration = processor->jobHistoryGeneration;
    editor.calls.clear();

    editor.signIn ("token-b", "user-2");
    for (int i = 0; i < 3; ++i)
        editor.snapshot();

    for (const auto* call : { "reset dirovi zoda", "reset transactions", "reset subscription", "reset clone access", "abandon clone transfer",
                              "reset profile", "reset private voices", "refresh catalogue", "request subscription",
                              "request private voices", "request profile", "request dirovi zoda" })
        EXPECT_EQ (editor.count (call), 1) << call;

    EXPECT_EQ (editor.count ("refresh access"), 3) << "the processing access decides itself at every snapshot";
    EXPECT_EQ (processor->vocalPreview.token, "token-b");
    EXPECT_EQ (processor->cloneReferences.intakeGeneration, uploadGeneration + 1);
    EXPECT_EQ (processor->jobHistoryAccount, "token-b");
    EXPECT_EQ (processor->jobHistoryGeneration, historyGeneration + 1);

    // The first object of the new account already shows its caches empty.
    const auto state = editor.snapshot();
    EXPECT_EQ (juce::JSON::toString (state["accountTransactions"], true),
               R"({"loaded": false, "busy": false, "filter": "payments", "cursor": "", "message": "", "preview": false, "source": "live"})");
    EXPECT_FALSE ((bool) state["accountProfile"]["loaded"]);
}

TEST_F (FilledSnapshot, OfflineNothingIsMarkedRequestedAndTheFirstSnapshotBackOnlineAsks)
{
    editor.calls.clear();
    editor.setOnline (false);
    editor.signIn ("token-b", "user-2");
    for (int i = 0; i < 3; ++i)
        editor.snapshot();

    EXPECT_FALSE (editor.subscription.requested);
    EXPECT_FALSE (editor.voicesState.requested);
    EXPECT_FALSE (editor.profileState.requested);
    EXPECT_EQ (editor.zoda.lastRefreshMs, 0.0);
    EXPECT_EQ (editor.count ("request private voices"), 0);
    EXPECT_EQ (editor.count ("request profile"), 0);

    editor.setOnline (true);
    editor.calls.clear();
    for (int i = 0; i < 3; ++i)
        editor.snapshot();

    for (const auto* call : { "request subscription", "request private voices", "request profile", "request dirovi zoda" })
        EXPECT_EQ (editor.count (call), 1) << call;
}

TEST_F (FilledSnapshot, SignedOutThePageGetsNothingButTheDrawersSnapshotStillEmptiesEveryCache)
{
    EXPECT_TRUE (workspacePageState (editor, editor.microphone).isObject());

    // Signed in on the editor with a token the processor does not hold counts as signed out.
    processor->accountToken = "token-other";
    EXPECT_TRUE (workspacePageState (editor, editor.microphone).isVoid());

    editor.signIn ({});
    EXPECT_TRUE (workspacePageState (editor, editor.microphone).isVoid());
    editor.calls.clear();
    const auto state = editor.snapshot();

    for (const auto* call : { "reset dirovi zoda", "reset transactions", "reset subscription", "reset clone access", "reset profile",
                              "reset private voices" })
        EXPECT_EQ (editor.count (call), 1) << call;

    EXPECT_EQ (editor.count ("request subscription") + editor.count ("request dirovi zoda"), 0);
    EXPECT_FALSE ((bool) state["account"]["signedIn"]);
    EXPECT_TRUE (processor->vocalPreview.token.isEmpty());
}

TEST_F (FilledSnapshot, AnExpiredImportWarningEndsOnceAndItsRevisionGrows)
{
    editor.editorNotice = "Imported audio was shortened.";
    editor.warningExpiry = juce::Time::getMillisecondCounterHiRes() - 1.0;
    editor.warningRevision = 4;

    const auto state = editor.snapshot();
    editor.snapshot();

    EXPECT_EQ (editor.count ("clear import warning"), 1);
    EXPECT_EQ (editor.count ("repaint clip view"), 1);
    EXPECT_EQ (state["billingNotice"].toString(), "");
    EXPECT_EQ ((juce::int64) state["audioImportWarningRevision"], 5);
}

//==============================================================================
// The vocal preview policy reached through the snapshot, at the fake service.
class SnapshotPreviewPolicy : public ::testing::Test
{
protected:
    SnapshotPreviewPolicy()
    {
        service.on ("GET", policyPath, test::FakeReply::json (test::jsonValue (R"({"enabled": true, "eligible": true, "seconds": 8})")));
    }

    std::size_t policyReads() const
    {
        std::size_t reads = 0;
        for (const auto& request : service.requests())
            reads += request.method == "GET" && request.path == policyPath ? 1 : 0;
        return reads;
    }

    bool policyArrived (double after)
    {
        return test::runMessageLoopUntil ([&] { return processor->vocalPreview.policyValidUntil.load() > after; });
    }

    static constexpr const char* policyPath = "/v1/vocal-previews";
    test::FakeService service;
    test::ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    FakeSnapshotEditor editor { *processor };
};

TEST_F (SnapshotPreviewPolicy, APreviewOfAnotherClipCostsOnePolicyReadOverFiftySnapshots)
{
    editor.signIn ("token-a");
    editor.setOnline (true);
    editor.snapshot();
    ASSERT_TRUE (policyArrived (0.0)) << "the sign-in's own read";
    ASSERT_EQ (policyReads(), 1u);

    struct Row
    {
        const char* name;
        bool otherClip;
        int reads;
    };

    for (const auto& row : { Row { "unchanged clip", false, 0 }, Row { "another clip", true, 1 } })
    {
        SCOPED_TRACE (row.name);
        const auto readsBefore = policyReads();
        const auto generation = processor->vocalPreviewPolicyGeneration;
        const auto validUntil = processor->vocalPreview.policyValidUntil.load();
        auto& preview = processor->vocalPreview.object;
        preview.getDynamicObject()->setProperty ("clipId", row.otherClip ? juce::Uuid().toDashedString() : processor->workspace.getClipId());

        for (int i = 0; i < 50; ++i)
            editor.snapshot();

        EXPECT_EQ (processor->vocalPreviewPolicyGeneration, generation + row.reads);

        if (row.reads > 0)
        {
            ASSERT_TRUE (policyArrived (validUntil));
            EXPECT_EQ (policyReads(), readsBefore + (std::size_t) row.reads);
            EXPECT_FALSE (processor->vocalPreview.object.hasProperty ("clipId")) << "the other clip's preview is gone";
        }
    }
}

TEST_F (SnapshotPreviewPolicy, AfterASignInTheFirstSnapshotLetsThePolicyTimerReadOnce)
{
    // Signed in before the service answered: the token is set, the read waits for the timer.
    editor.signIn ("token-a");
    processor->setAccessToken ("token-a");
    editor.snapshot();
    EXPECT_EQ (processor->vocalPreview.token, "token-a");
    EXPECT_EQ (processor->vocalPreviewPolicyGeneration, 0);

    editor.setOnline (true);
    ASSERT_TRUE (policyArrived (0.0));
    EXPECT_EQ (policyReads(), 1u);
    EXPECT_GT (processor->vocalPreviewPolicyDue, (double) juce::Time::currentTimeMillis()) << "the next read is not due yet";
    EXPECT_TRUE ((bool) editor.snapshot()["vocalPreview"]["eligible"]);
}

//==============================================================================
// The record and process controls after the last key.
struct ControlCase
{
    const char* name;
    NativeControlInputs inputs;
    NativeControlStates expected;
};

NativeControlInputs idleClip()
{
    NativeControlInputs inputs;
    inputs.online = true;
    inputs.sourcePresent = true;
    inputs.voiceSet = true;
    inputs.multiClipCapture = true;
    return inputs;
}

NativeControlInputs with (NativeControlInputs inputs, const std::function<void (NativeControlInputs&)>& change)
{
    change (inputs);
    return inputs;
}

TEST (NativeControlStates, FollowTheProcessorsFlagsAndJobPhase)
{
    const std::vector<ControlCase> cases {
        { "idle clip", idleClip(), { true, true, true, "Record", false, false, "" } },
        { "offline", with (idleClip(), [] (auto& in) { in.online = false; }), { false, true, true, "Record", false, false, "" } },
        { "no voice", with (idleClip(), [] (auto& in) { in.voiceSet = false; }), { false, true, true, "Record", false, false, "" } },
        { "no source", with (idleClip(), [] (auto& in) { in.sourcePresent = false; }), { false, true, true, "Record", false, false, "" } },
        { "source syncing", with (idleClip(), [] (auto& in) { in.sourceSyncing = true; }), { false, true, true, "Record", false, false, "" } },
        { "armed in a host", with (idleClip(), [] (auto& in) { in.armed = true; }),
          { false, true, true, "Stop", true, false, "Start DAW playback" } },
        { "recording", with (idleClip(), [] (auto& in) { in.recording = true; in.armed = true; }), { false, true, true, "Stop", false, true, "" } },
        { "microphone asked", with (idleClip(), [] (auto& in) { in.microphonePending = true; }),
          { false, false, true, "Starting...", false, false, "" } },
        { "reference recording", with (idleClip(), [] (auto& in) { in.referenceRecording = true; }),
          { true, false, true, "Record", false, false, "" } },
        { "replacement prompt", with (idleClip(), [] (auto& in) { in.replacementStaged = true; }),
          { true, false, false, "Record", false, false, "" } },
        { "bound to ARA", with (idleClip(), [] (auto& in) { in.boundToAra = true; in.multiClipCapture = false; }),
          { true, true, true, "Capture", false, false, "" } },
        { "running job, timeline", with (idleClip(), [] (auto& in) { in.processing = true; in.jobPhase = 6; }),
          { true, true, true, "Record", false, false, "" } },
        { "running job, one clip", with (idleClip(), [] (auto& in) { in.processing = true; in.jobPhase = 6; in.multiClipCapture = false; }),
          { true, false, true, "Record", false, false, "" } },
    };

    for (const auto& row : cases)
        EXPECT_TRUE (nativeControlStates (row.inputs) == row.expected) << row.name;

    // A job can be cancelled in every phase but idle, placing and cancelling.
    for (int phase = 0; phase <= 9; ++phase)
    {
        const auto states = nativeControlStates (with (idleClip(), [phase] (auto& in) { in.processing = true; in.jobPhase = phase; }));
        const auto cancellable = phase == 1 || phase == 2 || phase == 4 || phase == 5 || phase == 6 || phase == 8;
        EXPECT_EQ (states.processEnabled, cancellable) << "phase " << phase;
    }
}

TEST (NativeControls, FollowTheProcessorAfterTheLastKey)
{
    auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    FakeSnapshotEditor editor (*processor);
    editor.signIn ("token-a");
    processor->captureArmed.store (true);

    const auto state = editor.snapshot();

    ASSERT_EQ (editor.controls.size(), 1u);
    EXPECT_TRUE ((bool) state["armed"]);
    EXPECT_EQ (editor.controls.back().recordCaption, "Stop");
    EXPECT_TRUE (editor.controls.back().recordBlinking);
    EXPECT_FALSE (editor.controls.back().processEnabled);
    EXPECT_EQ (editor.hints.joinIntoString ("|"), "Start DAW playback");
    EXPECT_EQ (editor.calls[editor.calls.size() - 2], "sync record mode");
    EXPECT_EQ (editor.calls[editor.calls.size() - 1], "timeline layout");
}
} // namespace
} // namespace teqo
