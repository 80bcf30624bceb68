#include "commands/TransferCommands.h"

#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "commands/transfer/CloneReferenceTransfer.h"
#include "commands/transfer/WorkspaceAudioImport.h"

namespace teqo
{
void addTransferCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("cloneReferenceLocate", [] (WorkspaceCommandEditor& editor, const CommandPayload&)
    {
        editor.locateCloneReference();
        return CommandEnd::quiet;
    });

    table.setHandler ("cloneReference", [] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.cloneReferenceTransfer().receiveCloneReference (payload);
        return CommandEnd::quiet;
    });

    table.setHandler ("importAudio", [] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        editor.audioImport().receiveWorkspaceAudio (payload);
        return CommandEnd::quiet;
    });
}
} // namespace teqo
