#include "commands/WorkspaceCommands.h"

#include "commands/CatalogueCommands.h"
#include "commands/ClipSettingsCommands.h"
#include "commands/EditCommands.h"
#include "commands/ProcessingCommands.h"

namespace teqo
{
const WorkspaceCommandTable& workspaceCommandTable()
{
    static const auto table = []
    {
        auto built = WorkspaceCommandTable::vocabulary();
        addClipSettingsCommands (built);
        addProcessingCommands (built);
        addEditCommands (built);
        // The page's query validator comes with the catalogue and portrait commands' checks; until
        // then every "displayModels" is answered with the error reply.
        addCatalogueCommands (built, {});
        return built;
    }();

    return table;
}

void handleWorkspaceCommand (WorkspaceCommandEditor& editor, const juce::var& command)
{
    handleWorkspaceCommand (editor, command, workspaceCommandTable());
}
} // namespace teqo
