#include "commands/ProcessingCommands.h"

#include "commands/CommandNotices.h"
#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace teqo::test
{
namespace
{
class ProcessingCommands : public ::testing::Test
{
public:
    void send (const char* action, const std::string& payload = "{}")
    {
        auto command = value (payload);
        command.getDynamicObject()->setProperty ("action", action);
        command.getDynamicObject()->setProperty ("version", 1);
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
    }

    // A loaded result that a run would replace, so that a processing request asks first.
    void stageProcessPrompt (int scenario = 0)
    {
        processor.processedResult = true;
        state.setResultSettings (json (R"({"voice": "Aria"})"));
        requestWorkspaceProcessing (editor, scenario, false);
        ASSERT_EQ (state.replacement()["kind"].toString(), "process");
    }

    std::string answer (bool confirm, const juce::String& id = {}) const
    {
        return R"({"id": ")" + (id.isEmpty() ? state.replacement()["id"].toString() : id).toStdString() + R"(", "confirm": )"
               + (confirm ? "true" : "false") + "}";
    }

    FakeCommandEditor editor;
    FakeCommandProcessor& processor = editor.processor;
    PluginWorkspaceState& state = processor.state;
};

TEST_F (ProcessingCommands, PreviewRequestsProcessingAndPublishes)
{
    send ("preview");
    EXPECT_EQ (editor.actions, 1);
    EXPECT_EQ (editor.publishes, std::vector<bool> { true });

    processor.voiceName.clear();
    send ("preview");
    EXPECT_EQ (editor.actions, 1) << "the request's own refusal";
    EXPECT_EQ (editor.forcedPublishes(), 2) << "publishes all the same";
}

//==============================================================================
struct CloneProcessCase
{
    const char* name;
    std::string payload;
    int actions;
    const char* notice;
};

TEST_F (ProcessingCommands, CloneProcessChecksPriceAndIdentityFirst)
{
    const std::string reference = R"("referenceId": "0f8fad5b-d9cb-469f-a165-70867728950e")";
    const CloneProcessCase cases[] {
        { "confirmed", R"({"rateRevision": 4, "cps": 30, )" + reference + "}", 1, "" },
        { "oldRevision", R"({"rateRevision": 3, "cps": 30, )" + reference + "}", 0, commandNotice::priceChanged },
        { "otherPrice", R"({"rateRevision": 4, "cps": 31, )" + reference + "}", 0, commandNotice::priceChanged },
        { "priceAbsent", R"({"rateRevision": 4, )" + reference + "}", 0, commandNotice::priceChanged },
        { "otherClone", R"({"rateRevision": 4, "cps": 30, "referenceId": "0f8fad5b-d9cb-469f-a165-70867728950f"})", 0, "" },
        { "foreignClip", R"({"rateRevision": 4, "cps": 30, "clipId": "0f8fad5b-d9cb-469f-a165-70867728950f", )" + reference + "}", 0, "" },
    };

    for (const auto& c : cases)
    {
        FakeCommandEditor fresh;
        fresh.processor.state.setClone (validClone());
        auto command = value (c.payload);
        auto* object = command.getDynamicObject();
        object->setProperty ("action", "cloneProcess");
        object->setProperty ("version", 1);
        if (! object->hasProperty ("clipId"))
            object->setProperty ("clipId", fresh.processor.state.getClipId());

        handleWorkspaceCommand (fresh, command, workspaceCommandTable());

        EXPECT_EQ (fresh.actions, c.actions) << c.name;
        EXPECT_EQ (fresh.statusText, c.notice) << c.name;
        EXPECT_TRUE (fresh.publishes.empty()) << c.name;
    }
}

// No check of its own for clone access: the processing request refuses with its text.
TEST_F (ProcessingCommands, CloneProcessLeavesCloneAccessToTheRequest)
{
    state.setClone (validClone());
    processor.clone.granted = false;
    send ("cloneProcess", R"({"rateRevision": 4, "cps": 30, "referenceId": "0f8fad5b-d9cb-469f-a165-70867728950e", "clipId": ")"
                              + state.getClipId().toStdString() + "\"}");

    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (editor.statusText, "Your account does not have access to Clone.");
}

//==============================================================================
TEST_F (ProcessingCommands, AnAnswerToAnotherPromptKeepsTheStagedOne)
{
    stageProcessPrompt();
    const auto prompt = state.replacement();

    for (const auto& payload : { answer (true, "0f8fad5b-d9cb-469f-a165-70867728950f"), std::string (R"({"confirm": true})") })
        send ("resolveReplacement", payload);

    EXPECT_EQ (state.replacement()["id"], prompt["id"]);
    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (editor.statusText, "");
    EXPECT_TRUE (editor.publishes.empty());
}

TEST_F (ProcessingCommands, AnAnswerWithNothingStagedSaysNothing)
{
    send ("resolveReplacement", R"({"confirm": true})");
    EXPECT_EQ (editor.statusText, "");
    EXPECT_TRUE (editor.publishes.empty());
}

struct ResolveCase
{
    const char* name;
    std::function<void (ProcessingCommands&)> change; // after staging, before answering
    bool confirm;
    const char* notice;
    int actions;
    int publishes;
    bool promptStays;
};

class ResolveProcessPrompt : public ProcessingCommands, public ::testing::WithParamInterface<ResolveCase>
{
public:
    static void changeClip (ProcessingCommands& fixture)
    {
        const std::scoped_lock sl (fixture.state.lock);
        fixture.state.clipId = juce::Uuid().toString();
    }
};

TEST_P (ResolveProcessPrompt, FollowsTheAnswerAndTheState)
{
    const auto& c = GetParam();
    stageProcessPrompt();

    if (c.change != nullptr)
        c.change (*this);

    send ("resolveReplacement", answer (c.confirm));

    EXPECT_EQ (editor.statusText, c.notice);
    EXPECT_EQ (editor.actions, c.actions);
    EXPECT_EQ (editor.forcedPublishes(), c.publishes);
    EXPECT_EQ (! state.replacement().isVoid(), c.promptStays);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    ResolveProcessPrompt,
    ::testing::Values (
        ResolveCase { "confirmed", nullptr, true, "", 1, 1, false },
        ResolveCase { "declined", nullptr, false, "", 0, 0, false },
        ResolveCase { "clipChanged", ResolveProcessPrompt::changeClip, true, commandNotice::clipChanged, 0, 0, false },
        ResolveCase { "busy", [] (ProcessingCommands& fixture) { fixture.processor.armed = true; }, true, commandNotice::busy, 0, 0, false },
        ResolveCase { "settingsChanged", [] (ProcessingCommands& fixture) { fixture.processor.transposeValue = 5.0; }, true,
                      commandNotice::settingsChanged, 0, 0, false },
        ResolveCase { "offline", [] (ProcessingCommands& fixture) { fixture.processor.available = false; }, true, commandNotice::offline, 0, 0, true }));

TEST_F (ProcessingCommands, AnOfflineConfirmationCanBeGivenAgainOnceOnline)
{
    stageProcessPrompt (3);
    processor.available = false;
    send ("resolveReplacement", answer (true));
    ASSERT_FALSE (state.replacement().isVoid());
    EXPECT_EQ (state.pendingDetails()["scenario"], juce::var (3));

    processor.available = true;
    editor.statusText.clear();
    send ("resolveReplacement", answer (true));
    EXPECT_EQ (editor.actions, 1);
    EXPECT_TRUE (state.replacement().isVoid());
    EXPECT_EQ (editor.statusText, "");
}

TEST_F (ProcessingCommands, ARecordPromptStartsATake)
{
    state.stageReplacement ({}, {}, false, "Take", "record", {});
    send ("resolveReplacement", answer (true));

    EXPECT_EQ (editor.calls, juce::StringArray ("record"));
    EXPECT_TRUE (state.replacement().isVoid());
    EXPECT_EQ (editor.forcedPublishes(), 1);
}

TEST_F (ProcessingCommands, AJobPromptLoadsTheJobOnItsClip)
{
    state.stageReplacement ("clip-7", {}, false, "Run", "job", json (R"({"jobId": "job-9"})"));
    send ("resolveReplacement", answer (true));

    EXPECT_EQ (editor.calls, juce::StringArray ("open clip-7 job-9"));
    EXPECT_TRUE (state.replacement().isVoid());
    EXPECT_EQ (editor.forcedPublishes(), 1);
}

// The file the prompt owned goes with a failed import and stays with the clip a successful one made.
TEST_F (ProcessingCommands, AFilePromptKeepsItsFileOnlyForTheNewClip)
{
    for (const auto succeeds : { false, true })
    {
        FakeCommandEditor fresh;
        auto& freshState = fresh.processor.state;
        const auto file = temporaryHome().getChildFile (succeeds ? "kept.wav" : "dropped.wav");
        ASSERT_TRUE (file.replaceWithText ("RIFF"));
        freshState.stageReplacement ({}, file, true, {}, {}, {});
        const auto clipBefore = freshState.getClipId();
        fresh.importSucceeds = succeeds;

        auto command = json (R"({"action": "resolveReplacement", "version": 1, "confirm": true})");
        command.getDynamicObject()->setProperty ("id", freshState.replacement()["id"]);
        handleWorkspaceCommand (fresh, command, workspaceCommandTable());

        EXPECT_EQ (fresh.calls, juce::StringArray ("import " + file.getFileName()));
        EXPECT_TRUE (freshState.replacement().isVoid());
        EXPECT_EQ (file.existsAsFile(), succeeds);
        EXPECT_EQ (freshState.getClipId() != clipBefore, succeeds);
        EXPECT_EQ (fresh.forcedPublishes(), 1);
    }
}

//==============================================================================
// The process action cancels only a job in a phase it can cancel.
TEST_F (ProcessingCommands, CancelFiresTheProcessActionInCancellablePhases)
{
    const bool fires[] { false, true, true, false, true, true, true, false, true, false };

    for (int phase = 0; phase <= 9; ++phase)
    {
        FakeCommandEditor fresh;
        fresh.processor.processing = true;
        fresh.processor.phase = phase;
        auto command = json (R"({"action": "cancel", "version": 1})");
        handleWorkspaceCommand (fresh, command, workspaceCommandTable());

        EXPECT_EQ (fresh.actions, fires[phase] ? 1 : 0) << phase;
        EXPECT_EQ (fresh.publishes, std::vector<bool> { true }) << phase;
        EXPECT_TRUE (fresh.processor.clipFlush) << phase;
    }
}

TEST_F (ProcessingCommands, CancelWhileIdleOnlyPublishesAndAPeerJobEndsQuietly)
{
    processor.phase = 6;
    send ("cancel");
    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (processor.peerCancelRequests, 0);
    EXPECT_EQ (editor.publishes, std::vector<bool> { true });

    processor.processing = true;
    processor.peerJob = true;
    send ("cancel");
    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (processor.peerCancelRequests, 1);
    EXPECT_EQ (editor.forcedPublishes(), 1) << "no publish after an ARA peer's job was cancelled";
}

//==============================================================================
struct StopCase
{
    const char* name;
    bool capturing;
    bool standalone;
    const char* finished;
    const char* calls;
};

TEST_F (ProcessingCommands, StopEndsTheRequestAndTheTakeWithoutAPublish)
{
    const StopCase cases[] {
        { "nothingRecording", false, true, "", "not armed" },
        { "standaloneTake", true, true, "standalone", "clip audio revision,clip view,not armed" },
        { "hostTake", true, false, "host", "clip audio revision,clip view,not armed" },
    };

    for (const auto& c : cases)
    {
        FakeCommandEditor fresh;
        auto& p = fresh.processor;
        p.capturing = c.capturing;
        p.standaloneProgram = c.standalone;
        p.microphonePending = p.recordStarting = p.recordRequested = true;

        handleWorkspaceCommand (fresh, juce::var ("stop"), workspaceCommandTable());

        EXPECT_FALSE (p.microphonePending) << c.name;
        EXPECT_EQ (p.microphoneGeneration, 1) << c.name;
        EXPECT_FALSE (p.recordStarting || p.recordRequested) << c.name;
        EXPECT_EQ (p.finishedTakes.joinIntoString (","), c.finished) << c.name;
        EXPECT_EQ (fresh.calls.joinIntoString (","), c.calls) << c.name;
        EXPECT_TRUE (fresh.publishes.empty()) << c.name;
    }
}
} // namespace
} // namespace teqo::test
