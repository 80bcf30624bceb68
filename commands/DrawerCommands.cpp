#include "commands/DrawerCommands.h"

#include "commands/BillingCommands.h"
#include "commands/WorkspaceCommandEditor.h"

namespace teqo
{
void addDrawerCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("openDrawer", [] (WorkspaceCommandEditor& editor, const CommandPayload&)
    {
        auto* drawer = editor.drawerCommands();

        if (drawer == nullptr || ! drawer->workspacePagePresented())
            return CommandEnd::fallThrough;

        if (auto& billing = editor.billingCommands(); billing.subscriptionPageShowing())
            billing.closeWorkspacePaylink();

        drawer->openDrawer (drawer->drawerMotionReduced());
        return CommandEnd::publish;
    });

    table.setHandler ("audioSettings", [] (WorkspaceCommandEditor& editor, const CommandPayload&)
    {
        if (auto* drawer = editor.drawerCommands())
            drawer->showDrawerAudioSettings();

        return CommandEnd::publish;
    });
}
} // namespace teqo
