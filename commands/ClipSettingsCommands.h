#pragma once

namespace teqo
{
class WorkspaceCommandTable;

// The page's clip-setup commands, each inside the dispatcher's edit "Change clip settings":
// "voice" selects a plain voice model and clears every recipe part; "configureClip" applies a
// whole recipe after checking that the clip, the processor, the recipe, its access and its price
// allow it; "parameter" moves the host parameter "transpose" or "timing". A refusal changes
// nothing and ends quietly; a price or access refusal leaves its message for the page.
void addClipSettingsCommands (WorkspaceCommandTable& table);
} // namespace teqo
