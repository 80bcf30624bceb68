#include "commands/EditCommands.h"

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "workspace/PluginWorkspaceState.h"

namespace teqo
{
namespace
{
CommandEnd editGesture (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    auto& processor = editor.commandProcessor();

    if (payload.text ("clipId") == processor.workspaceState().getClipId())
        processor.workspaceWebEditGesture (payload.flag ("begin"));

    return CommandEnd::quiet;
}

CommandEnd undoOrRedo (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    editor.commandProcessor().requestWorkspaceUndo (payload.action() == "redo");
    return CommandEnd::quiet;
}

CommandEnd removeClip (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    const auto clipId = payload.text ("clipId");

    if (clipId.isNotEmpty() && clipId == editor.commandProcessor().workspaceState().getClipId())
        editor.removeSelectedTimelineClip (clipId);

    return CommandEnd::quiet;
}
} // namespace

void addEditCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("editGesture", editGesture);
    table.setHandler ("undo", undoOrRedo);
    table.setHandler ("redo", undoOrRedo);
    table.setHandler ("removeClip", removeClip);
}
} // namespace teqo
