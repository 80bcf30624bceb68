#include "commands/AccountCommands.h"

#include "commands/CommandProcessor.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "commands/WorkspaceCommandEditor.h"
#include "commands/WorkspaceCommandPage.h"
#include "workspace/RecipeValues.h"

namespace teqo
{
namespace
{
constexpr const char* connectionActions[] { "readConnections", "connectAccount",     "confirmConnection",     "verifyConnection",
                                            "cancelConnection", "previewConnectionPhoto", "dismissConnectionPhoto" };

CommandEnd accountLiveConnect (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    editor.accountCommands().requestAccountLiveTicket (payload.command());
    return CommandEnd::quiet;
}

CommandEnd accountChanged (WorkspaceCommandEditor& editor, const CommandPayload& payload)
{
    const auto* page = editor.commandPage();

    if (page == nullptr || ! page->isPresented() || payload.text ("documentId") != page->documentId())
        return CommandEnd::quiet;

    // A notice of an account session that has already ended is stale.
    if (recipe::integerOr (payload["session"], -1) != editor.commandProcessor().accountSession())
        return CommandEnd::quiet;

    editor.accountCommands().noteAccountChanged();
    return CommandEnd::quiet;
}

CommandEnd refreshAccount (WorkspaceCommandEditor& editor, const CommandPayload&)
{
    const auto& processor = editor.commandProcessor();

    if (signedInWithProcessorAccount (editor) && processor.serviceAvailable() && ! processor.accountRefreshRunning())
        editor.accountCommands().refreshAccountInfo();

    return CommandEnd::publish;
}

// A handler that forwards to one account operation and ends with a forced publish.
template <typename Operation>
CommandHandler forwarding (Operation operation)
{
    return [operation] (WorkspaceCommandEditor& editor, const CommandPayload& payload)
    {
        operation (editor.accountCommands(), payload);
        return CommandEnd::publish;
    };
}
} // namespace

void addAccountCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("accountLiveConnect", accountLiveConnect);
    table.setHandler ("accountChanged", accountChanged);
    table.setHandler ("refreshAccount", refreshAccount);

    table.setHandler ("signIn", forwarding ([] (AccountCommandEditor& account, const CommandPayload&) { account.showSignInPage(); }));
    table.setHandler ("signOut", forwarding ([] (AccountCommandEditor& account, const CommandPayload&) { account.signOut(); }));
    table.setHandler ("readProfile", forwarding ([] (AccountCommandEditor& account, const CommandPayload&)
    {
        account.requestAccountProfile (false, {});
    }));
    table.setHandler ("saveProfile", forwarding ([] (AccountCommandEditor& account, const CommandPayload& payload)
    {
        account.requestAccountProfile (true, payload.command());
    }));
    table.setHandler ("readAudioRecovery", forwarding ([] (AccountCommandEditor& account, const CommandPayload&)
    {
        account.requestAudioRecovery (false, {});
    }));
    table.setHandler ("setAudioRecovery", forwarding ([] (AccountCommandEditor& account, const CommandPayload& payload)
    {
        account.requestAudioRecovery (true, payload.command());
    }));

    for (const auto* action : connectionActions)
        table.setHandler (action, forwarding ([] (AccountCommandEditor& account, const CommandPayload& payload)
        {
            account.accountConnectionCommand (payload.action(), payload.command());
        }));
}
} // namespace teqo
