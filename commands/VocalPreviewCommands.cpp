#include "commands/VocalPreviewCommands.h"

#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"

namespace teqo
{
void addVocalPreviewCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("vocalPreview", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.vocalPreviewCommands().generateVocalPreview (payload.command());
    }));

    table.setHandler ("vocalPreviewBrowserPlaying", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.vocalPreviewCommands().setVocalPreviewBrowserPlaying (payload.jsonFlag ("playing"));
    }));

    table.setHandler ("vocalPreviewFollowDaw", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.vocalPreviewCommands().setVocalPreviewFollowDaw (payload.jsonFlag ("enabled"), payload.jsonFlag ("original"));
    }));

    table.setHandler ("vocalPreviewPlay", publishingAfter ([] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.vocalPreviewCommands().auditionVocalPreview (payload.jsonFlag ("original"));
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
