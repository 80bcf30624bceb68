#include "commands/WorkspaceCommandDispatcher.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/RecipeTestValues.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teqo::test
{
namespace
{
// The vocabulary with a stub on every name and prefix that records which one it reached and ends
// as `end` says.
struct StubTable
{
    explicit StubTable (CommandEnd stubEnd = CommandEnd::quiet) : end (stubEnd)
    {
        for (const auto& name : table.names())
            stub (name);
        for (const auto& prefix : table.prefixes())
            stub (prefix);
    }

    void stub (const juce::String& name)
    {
        table.setHandler (name, [this, name] (WorkspaceCommandEditor&, const CommandPayload&)
        {
            reached.add (name);
            return end;
        });
    }

    CommandEnd end;
    WorkspaceCommandTable table = WorkspaceCommandTable::vocabulary();
    juce::StringArray reached;
};

TEST (WorkspaceCommandVocabulary, HoldsEveryActionOnceAndTwoPrefixes)
{
    const auto table = WorkspaceCommandTable::vocabulary();
    EXPECT_EQ (table.names().size(), 94);
    EXPECT_EQ (table.prefixes(), juce::StringArray ("cloneReference", "importAudio"));

    for (const auto* name : { "voice", "configureClip", "process", "stop", "cachePublicResource", "undo", "cloneReferenceLocate" })
        EXPECT_TRUE (table.names().contains (name)) << name;
}

// Every action is reached from a signed-in page with version 1; the transfer families by their
// prefix, after every exact name; any other spelling, case included, ends in the default.
TEST (WorkspaceCommandVocabulary, EveryNameAndPrefixReachesItsHandler)
{
    StubTable stubs;
    juce::StringArray actions = stubs.table.names();
    const juce::StringArray prefixed { "cloneReferenceBegin", "cloneReferenceSaveBegin", "cloneReferenceChunk", "cloneReferenceEnd",
                                       "cloneReferenceAbort", "cloneReference", "importAudioBegin", "importAudioChunk",
                                       "importAudioEnd", "importAudioAbort", "importAudio" };

    for (const auto& action : actions)
    {
        FakeCommandEditor editor;
        handleWorkspaceCommand (editor, json (("{\"action\": \"" + action + "\", \"version\": 1}").toRawUTF8()), stubs.table);
        ASSERT_EQ (stubs.reached.size(), 1) << action;
        EXPECT_EQ (stubs.reached[0], action);
        EXPECT_EQ (editor.forcedPublishes(), 0) << action;
        stubs.reached.clear();
    }

    for (const auto& action : prefixed)
    {
        FakeCommandEditor editor;
        handleWorkspaceCommand (editor, json (("{\"action\": \"" + action + "\", \"version\": 1}").toRawUTF8()), stubs.table);
        EXPECT_EQ (stubs.reached, juce::StringArray (action.startsWith ("clone") ? "cloneReference" : "importAudio")) << action;
        stubs.reached.clear();
    }

    for (const auto* action : { "Voice", "STOP", "cloneprocess", "CloneReferenceBegin", "importaudioBegin", "voice ", "" })
    {
        FakeCommandEditor editor;
        auto command = json (R"({"version": 1})");
        command.getDynamicObject()->setProperty ("action", action);
        handleWorkspaceCommand (editor, command, stubs.table);
        EXPECT_TRUE (stubs.reached.isEmpty()) << action;
        EXPECT_EQ (editor.forcedPublishes(), 1) << action;
        stubs.reached.clear();
    }
}

//==============================================================================
struct FrameCase
{
    const char* name;
    const char* command; // JSON text, or a bare string as a JSON string
    bool signedIn;
    bool araSession;
    const char* reached; // the handler reached, "" for none
    int publishes;
    int edits;
    bool clipFlush;
};

void PrintTo (const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkspaceCommandFrame : public ::testing::TestWithParam<FrameCase>
{
};

// The stubs end quietly, so every publish counted is the dispatcher's own default.
TEST_P (WorkspaceCommandFrame, RunsItsStepsInTheirOrder)
{
    const auto& c = GetParam();
    StubTable stubs;
    FakeCommandEditor editor;
    editor.isSignedIn = c.signedIn;
    editor.processor.araSessionOpens = c.araSession;

    handleWorkspaceCommand (editor, value (c.command), stubs.table);

    EXPECT_EQ (stubs.reached.joinIntoString (","), juce::String (c.reached));
    EXPECT_EQ (editor.forcedPublishes(), c.publishes);
    EXPECT_EQ ((int) editor.publishes.size(), c.publishes) << "every publish of the frame is forced";
    EXPECT_EQ (editor.processor.editsBegun(), c.edits);
    EXPECT_EQ (editor.processor.editsEnded, c.edits) << "every opened edit ends once";
    EXPECT_EQ (editor.processor.clipFlush, c.clipFlush);

    for (const auto& label : editor.processor.editLabels)
        EXPECT_EQ (label, "Change clip settings");
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    WorkspaceCommandFrame,
    ::testing::Values (
        FrameCase { "bareStopStopsWithoutAPublish", R"("stop")", true, true, "stop", 0, 0, false },
        FrameCase { "bareUndoIsDropped", R"("undo")", true, true, "", 0, 0, false },
        FrameCase { "bareVoiceIsDropped", R"("voice")", true, true, "", 0, 0, false },
        FrameCase { "bareOpenActionIsHandled", R"("displayModels")", false, true, "displayModels", 0, 0, false },
        FrameCase { "arrayIsDropped", R"(["voice", 1])", true, true, "", 0, 0, false },
        FrameCase { "unknownActionPublishesOnce", R"({"action": "dance", "version": 1})", true, true, "", 1, 0, false },
        FrameCase { "processFlushesTheClip", R"({"action": "process", "version": 1})", true, true, "process", 0, 0, true },
        FrameCase { "signedOutPresentationOnlyFlushes", R"({"action": "workspacePresentation", "version": 1})", false, true, "", 0, 0, true },
        FrameCase { "configureClipWithoutSessionIsDroppedFirst", R"({"action": "configureClip", "version": 1})", true, false, "", 0, 0, false },
        FrameCase { "configureClipRunsInsideTheEdit", R"({"action": "configureClip", "version": 1})", true, true, "configureClip", 0, 1, true },
        FrameCase { "cloneProcessWithoutSession", R"({"action": "cloneProcess", "version": 1})", true, false, "", 0, 0, false },
        FrameCase { "cancelFlushesBeforeTheVersionGate", R"({"action": "cancel"})", true, true, "", 0, 0, true },
        FrameCase { "versionAbsent", R"({"action": "voice"})", true, true, "", 0, 0, false },
        FrameCase { "versionTwo", R"({"action": "voice", "version": 2})", true, true, "", 0, 0, false },
        FrameCase { "versionOnePointZero", R"({"action": "voice", "version": 1.0})", true, true, "voice", 0, 1, false },
        FrameCase { "versionText", R"({"action": "voice", "version": "1"})", true, true, "voice", 0, 1, false },
        FrameCase { "versionBoolean", R"({"action": "voice", "version": true})", true, true, "", 0, 0, false },
        FrameCase { "versionWrappingToOne", R"({"action": "voice", "version": 4294967297})", true, true, "", 0, 0, false },
        FrameCase { "versionOneAndAHalf", R"({"action": "voice", "version": 1.5})", true, true, "voice", 0, 1, false },
        FrameCase { "signedOutVoiceIsDropped", R"({"action": "voice", "version": 1})", false, true, "", 0, 0, false },
        FrameCase { "signedOutStopIsDropped", R"("stop")", false, true, "", 0, 0, false },
        FrameCase { "undoNeverOpensAnEdit", R"({"action": "undo", "version": 1})", true, true, "undo", 0, 0, false },
        FrameCase { "clipPlaybackOpensTheEdit", R"({"action": "clipPlayback", "version": 1})", true, true, "clipPlayback", 0, 1, false },
        FrameCase { "presentationIsNoEdit", R"({"action": "workspacePresentation", "version": 1})", true, true, "workspacePresentation", 0, 0, true }));

TEST (WorkspaceCommandFrame, SignsInOnlyWithTheProcessorsAccount)
{
    struct TokenCase
    {
        const char* editor;
        const char* processor;
    };

    StubTable stubs;

    for (const auto& c : { TokenCase { "", "token" }, TokenCase { "other", "token" }, TokenCase { "", "" } })
    {
        FakeCommandEditor editor;
        editor.token = c.editor;
        editor.processor.account = c.processor;
        handleWorkspaceCommand (editor, json (R"({"action": "voice", "version": 1})"), stubs.table);
        EXPECT_TRUE (stubs.reached.isEmpty()) << c.editor << " / " << c.processor;
    }
}

// How a handler ends decides the frame's publish; the publish comes while the edit is still open.
TEST (WorkspaceCommandFrame, EndsAsTheHandlerSays)
{
    struct EndCase
    {
        CommandEnd end;
        int publishes;
    };

    for (const auto& c : { EndCase { CommandEnd::publish, 1 }, EndCase { CommandEnd::quiet, 0 }, EndCase { CommandEnd::fallThrough, 1 } })
    {
        auto table = WorkspaceCommandTable::vocabulary();
        table.setHandler ("voice", [&c] (WorkspaceCommandEditor&, const CommandPayload&) { return c.end; });
        FakeCommandEditor editor;

        handleWorkspaceCommand (editor, json (R"({"action": "voice", "version": 1})"), table);

        EXPECT_EQ (editor.forcedPublishes(), c.publishes);
        EXPECT_EQ (editor.depthsAtPublish, std::vector<int> ((size_t) c.publishes, 1));
        EXPECT_EQ (editor.processor.editsBegun(), 1);
        EXPECT_EQ (editor.processor.editsEnded, 1);
    }
}

// "process" has no handler, and an action nobody knows has none either: the frame only publishes.
TEST (WorkspaceCommandFrame, ProcessAndUnknownActionsOnlyPublish)
{
    for (const auto* action : { "process", "dance" })
    {
        FakeCommandEditor editor;
        auto command = json (R"({"version": 1})");
        command.getDynamicObject()->setProperty ("action", action);
        const auto stateBefore = editor.processor.state.snapshot();

        handleWorkspaceCommand (editor, command, workspaceCommandTable());

        EXPECT_EQ (editor.publishes, std::vector<bool> { true }) << action;
        EXPECT_TRUE (editor.calls.isEmpty()) << action;
        EXPECT_EQ (editor.actions, 0) << action;
        EXPECT_EQ (editor.processor.editsBegun(), 0) << action;
        EXPECT_EQ (jsonText (editor.processor.state.snapshot()), jsonText (stateBefore)) << action;
        EXPECT_EQ (editor.processor.clipFlush, juce::String (action) == "process");
    }
}

// A family that is not built yet ends as an unknown action does, whatever its gate.
TEST (WorkspaceCommandFrame, AnActionWithoutAHandlerEndsInTheDefault)
{
    const auto table = WorkspaceCommandTable::vocabulary();

    for (const auto* action : { "displayModels", "accountChanged", "removeClip", "clipPlayback", "importAudioBegin" })
    {
        FakeCommandEditor editor;
        auto command = json (R"({"version": 1})");
        command.getDynamicObject()->setProperty ("action", action);
        handleWorkspaceCommand (editor, command, table);
        EXPECT_EQ (editor.forcedPublishes(), 1) << action;
        EXPECT_EQ (editor.processor.editsBegun(), editor.processor.editsEnded) << action;

        FakeCommandEditor signedOut;
        signedOut.isSignedIn = false;
        handleWorkspaceCommand (signedOut, command, table);
        EXPECT_TRUE (signedOut.publishes.empty()) << action;
    }
}

TEST (WorkspaceEditScope, EndsAnOpenedEditExactlyOnce)
{
    FakeCommandProcessor processor;
    {
        WorkspaceEditScope never (processor);
    }
    EXPECT_EQ (processor.editsEnded, 0);

    {
        WorkspaceEditScope scope (processor);
        scope.open ("Change clip settings");
        scope.open ("Change clip settings");
        EXPECT_EQ (processor.editDepth, 1);
    }
    EXPECT_EQ (processor.editsBegun(), 1);
    EXPECT_EQ (processor.editsEnded, 1);
}

// The production table: the families built here are installed and the rest end in the default.
TEST (WorkspaceCommandTable, InstallsTheBuiltFamilies)
{
    const auto& table = workspaceCommandTable();

    for (const auto* name : { "voice", "configureClip", "parameter", "preview", "cloneProcess", "resolveReplacement", "cancel", "stop",
                              "editGesture", "undo", "redo", "removeClip" })
        EXPECT_NE (table.find (name)->handler, nullptr) << name;

    EXPECT_EQ (table.find ("process")->handler, nullptr);
    EXPECT_EQ (table.find ("nothing"), nullptr);
}
} // namespace
} // namespace teqo::test
