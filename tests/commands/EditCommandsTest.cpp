#include "commands/EditCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo::test
{
namespace
{
void sendForClip (FakeCommandEditor& editor, const char* action, const juce::String& clipId, const char* extra = "")
{
    auto command = json ((juce::String (R"({"version": 1)") + extra + "}").toRawUTF8());
    command.getDynamicObject()->setProperty ("action", action);

    if (clipId.isNotEmpty())
        command.getDynamicObject()->setProperty ("clipId", clipId);

    handleWorkspaceCommand (editor, command, workspaceCommandTable());
}

constexpr auto anotherClipId = "0f8fad5b-d9cb-469f-a165-70867728950f";

// None of these commands publishes or opens an edit of the dispatcher's.
void expectNothingOfTheFrame (const FakeCommandEditor& editor)
{
    EXPECT_TRUE (editor.publishes.empty());
    EXPECT_EQ (editor.processor.editsBegun(), 0);
}

TEST (EditCommands, AGestureOfTheCurrentClipReachesTheProcessor)
{
    FakeCommandEditor editor;
    const auto clipId = editor.processor.state.getClipId();

    sendForClip (editor, "editGesture", clipId, R"(, "begin": true)");
    sendForClip (editor, "editGesture", clipId, R"(, "begin": "true")");
    sendForClip (editor, "editGesture", clipId);
    sendForClip (editor, "editGesture", anotherClipId, R"(, "begin": true)");
    sendForClip (editor, "editGesture", {}, R"(, "begin": true)");

    EXPECT_EQ (editor.processor.gestures, (std::vector<bool> { true, true, false }));
    expectNothingOfTheFrame (editor);
}

TEST (EditCommands, UndoAndRedoNeedNoClip)
{
    FakeCommandEditor editor;
    sendForClip (editor, "undo", {});
    sendForClip (editor, "redo", anotherClipId);

    EXPECT_EQ (editor.processor.undoRequests, (std::vector<bool> { false, true }));
    expectNothingOfTheFrame (editor);
}

// The clip timeline view decides the rest: outside the standalone main instance it removes nothing.
TEST (EditCommands, RemoveClipAsksTheTimelineOnlyForTheCurrentClip)
{
    for (const auto standalone : { true, false })
    {
        FakeCommandEditor editor;
        editor.processor.standaloneMain = standalone;
        const auto clipId = editor.processor.state.getClipId();

        sendForClip (editor, "removeClip", {});
        sendForClip (editor, "removeClip", anotherClipId);
        sendForClip (editor, "removeClip", clipId);

        EXPECT_EQ (editor.calls, juce::StringArray ("remove " + clipId));
        expectNothingOfTheFrame (editor);
    }
}
} // namespace
} // namespace teqo::test
