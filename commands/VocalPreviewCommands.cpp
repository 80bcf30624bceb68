#include "commands/VocalPreviewCommands.h"

#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"

namespace teqo
{
namespace
{
bool flagOf (const CommandPayload& payload, const char* key)
{
    return payload.jsonBoolean (key).value_or (false);
}
} // namespace

void addVocalPreviewCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("vocalPreview", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.vocalPreviewCommands().generateVocalPreview (payload.command());
    }));

    table.setHandler ("vocalPreviewBrowserPlaying", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.vocalPreviewCommands().setVocalPreviewBrowserPlaying (flagOf (payload, "playing"));
    }));

    table.setHandler ("vocalPreviewFollowDaw", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.vocalPreviewCommands().setVocalPreviewFollowDaw (flagOf (payload, "enabled"), flagOf (payload, "original"));
    }));

    table.setHandler ("vocalPreviewPlay", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.vocalPreviewCommands().auditionVocalPreview (flagOf (payload, "original"));
    }));

    table.setHandler ("vocalPreviewPause", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload&)
    {
        editor.vocalPreviewCommands().pauseVocalPreview();
    }));

    table.setHandler ("vocalPreviewCancel", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload&)
    {
        editor.vocalPreviewCommands().cancelVocalPreview();
    }));
}
} // namespace teqo
