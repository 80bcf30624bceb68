#pragma once

namespace teqo
{
class WorkspaceCommandTable;

// The page's "sessionCommand": in the standalone program's main instance the whole command goes
// to the session controller (new, open, save, save as, a recent session, clearing the recent
// list), which answers through the session state the page gets next; a forced publish either
// way. Anywhere else the command passes on, and so ends with a forced publish too.
void addSessionCommands (WorkspaceCommandTable& table);
} // namespace teqo
