#include "commands/WorkspaceCommands.h"

#include "commands/ClipSettingsCommands.h"
#include "commands/EditCommands.h"
#include "commands/ProcessingCommands.h"
#include "commands/SessionCommands.h"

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
        addSessionCommands (built);
        return built;
    }();

    return table;
}

void handleWorkspaceCommand (WorkspaceCommandEditor& editor, const juce::var& command)
{
    handleWorkspaceCommand (editor, command, workspaceCommandTable());
}
} // namespace teqo
