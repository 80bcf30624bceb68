#include "commands/WorkspaceCommands.h"

#include "account/AccountLinks.h"
#include "commands/AccountCommands.h"
#include "commands/BillingCommands.h"
#include "commands/CatalogueCommands.h"
#include "commands/CatalogueQuery.h"
#include "commands/ClipSettingsCommands.h"
#include "commands/DrawerCommands.h"
#include "commands/EditCommands.h"
#include "commands/PortraitCommands.h"
#include "commands/ProcessingCommands.h"
#include "commands/PublicResourceCommands.h"
#include "commands/ServiceLinkCommands.h"
#include "commands/SessionCommands.h"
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
        addSessionCommands (built);
        addPublicResourceCommands (built);
        addPortraitCommands (built);
        addAccountCommands (built);
        addBillingCommands (built);
        addServiceLinkCommands (built, [] (const juce::String& url) { return allowedAnnouncementUrl (url); });
        addSupportCommands (built);
        addCatalogueCommands (built, validatedCatalogueQuery);
        addDrawerCommands (built);
        return built;
    }();

    return table;
}

void handleWorkspaceCommand (WorkspaceCommandEditor& editor, const juce::var& command)
{
    handleWorkspaceCommand (editor, command, workspaceCommandTable());
}
} // namespace teqo
