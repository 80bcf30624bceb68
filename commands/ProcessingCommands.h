#pragma once

namespace teqo
{
class WorkspaceCommandTable;

// The page's commands that start, confirm, cancel or stop work on the clip: "preview" and
// "cloneProcess" start the processing request, "resolveReplacement" answers the prompt staged
// when an action would replace the clip's result or audio, "cancel" cancels the running job and
// "stop" ends a microphone request or a running take.
void addProcessingCommands (WorkspaceCommandTable& table);
} // namespace teqo
