#pragma once

#include "commands/WorkspaceCommandDispatcher.h"

namespace teqo
{
// The page's command vocabulary with the handler of every command family built so far; a family
// adds its handlers here. Built on first use; any thread after.
const WorkspaceCommandTable& workspaceCommandTable();

// The editor's handleWorkspaceCommand: one page command through the dispatcher and the table
// above. Message thread.
void handleWorkspaceCommand (WorkspaceCommandEditor& editor, const juce::var& command);
} // namespace teqo
