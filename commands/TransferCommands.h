#pragma once

namespace teqo
{
class WorkspaceCommandTable;

// The page's file transfers: every "cloneReference..." command goes to the editor's clone
// reference transfer, every "importAudio..." command to its audio import, and
// "cloneReferenceLocate" to the locate chooser. They end quiet: the receivers publish themselves
// where they must.
void addTransferCommands (WorkspaceCommandTable& table);
} // namespace teqo
