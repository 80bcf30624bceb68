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
// The linked-provider actions, each handed to the connection command under its own name.
constexpr const char* connectionActions[] { "readConnections",  "connectAccount",         "confirmConnection",     "verifyConnection",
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
} // namespace

void addAccountCommands (WorkspaceCommandTable& table)
{
    table.setHandler ("accountLiveConnect", accountLiveConnect);
    table.setHandler ("accountChanged", accountChanged);
    table.setHandler ("refreshAccount", refreshAccount);

    using Editor = WorkspaceCommandEditor;
    using Payload = CommandPayload;

    table.setHandler ("signIn", publishingAfter ([] (Editor& editor, const Payload&) { editor.accountCommands().showSignInPage(); }));
    table.setHandler ("signOut", publishingAfter ([] (Editor& editor, const Payload&) { editor.accountCommands().signOut(); }));
    table.setHandler ("readProfile", publishingAfter ([] (Editor& editor, const Payload&)
    {
        editor.accountCommands().requestAccountProfile (false, {});
    }));
    table.setHandler ("saveProfile", publishingAfter ([] (Editor& editor, const Payload& payload)
    {
        editor.accountCommands().requestAccountProfile (true, payload.command());
    }));
    table.setHandler ("readAudioRecovery", publishingAfter ([] (Editor& editor, const Payload&)
    {
        editor.accountCommands().requestAudioRecovery (false, {});
    }));
    table.setHandler ("setAudioRecovery", publishingAfter ([] (Editor& editor, const Payload& payload)
    {
        editor.accountCommands().requestAudioRecovery (true, payload.command());
    }));

    for (const auto* action : connectionActions)
        table.setHandler (action, publishingAfter ([] (Editor& editor, const Payload& payload)
        {
            editor.accountCommands().accountConnectionCommand (payload.action(), payload.command());
        }));
}
} // namespace teqo
