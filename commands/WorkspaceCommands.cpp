#include "commands/WorkspaceCommands.h"

#include "commands/AccountCommands.h"
#include "commands/BillingCommands.h"
#include "commands/ClipSettingsCommands.h"
#include "commands/EditCommands.h"
#include "commands/PortraitCommands.h"
#include "commands/ProcessingCommands.h"
#include "commands/PublicResourceCommands.h"
#include "commands/ServiceLinkCommands.h"
#include "commands/SupportCommands.h"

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
        addPublicResourceCommands (built);
        addPortraitCommands (built);
        addAccountCommands (built);
        addBillingCommands (built);
        // No announcement link opens until the allowlist of the service's web host is given here.
        addServiceLinkCommands (built, nullptr);
        addSupportCommands (built);
        return built;
    }();

    return table;
}

void handleWorkspaceCommand (WorkspaceCommandEditor& editor, const juce::var& command)
{
    handleWorkspaceCommand (editor, command, workspaceCommandTable());
}
} // namespace teqo
