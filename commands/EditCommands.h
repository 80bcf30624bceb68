#pragma once

namespace teqo
{
class WorkspaceCommandTable;

// The page's part in the undo history and the capture timeline, never inside the dispatcher's
// own edit: "editGesture" brackets a slider drag as one edit, "undo" and "redo" step through the
// history and "removeClip" asks the timeline to remove the take. All end quietly.
void addEditCommands (WorkspaceCommandTable& table);
} // namespace teqo
