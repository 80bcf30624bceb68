#include "commands/AccountConnectionCommand.h"

#include "account/BrowserSignInReplies.h"
#include "account/LoginPageFiles.h"
#include "platform/DesktopBrowser.h"
#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
bool signedInWithProcessorAccount (const AccountConnectionEditor& editor, const EditorAccount& account)
{
    return account.signedIn && account.accessToken.isNotEmpty() && editor.processorAccessToken() == account.accessToken;
}

juce::var networkError()
{
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("status", "network_error");
    return reply;
}

std::unique_ptr<AccountConnections> makeConnections (AccountConnectionEditor& editor, const EditorAccount& account,
                                                     const AccountConnectionServices& services)
{
    const auto pointer = editor.connectionCallbackPointer();
    const auto token = account.accessToken;

    auto onChanged = [pointer, token]
    {
        auto* current = pointer ? pointer() : nullptr;

        if (current == nullptr || current->connectionAccount().accessToken != token || current->accountConnections() == nullptr)
            return;

        const auto snapshot = current->accountConnections()->snapshot();
        const auto phase = snapshot.getProperty ("phase", {}).toString();
        const auto provider = snapshot.getProperty ("provider", {}).toString();
        auto& lastProvider = current->lastConnectedProvider();

        if (phase == "starting")
            lastProvider.clear();

        if (phase == "connected" && provider != lastProvider)
        {
            lastProvider = provider;
            current->rereadAccountProfile();
        }

        current->publishWorkspacePage();
    };

    auto reader = [token, read = services.read] (std::function<void (int, juce::var)> done)
    {
        if (read)
            read (token, std::move (done));
    };

    auto request = [pointer, token, send = services.requestWithSession] (const juce::String& endpoint, const juce::var& body,
                                                                         std::function<void (juce::var)> done)
    {
        // Releasing a device code at the service is always allowed.
        auto* current = endpoint == "cancel" ? nullptr : (pointer ? pointer() : nullptr);
        const auto allowed = endpoint == "cancel"
                          || (current != nullptr && current->connectionAccount().accessToken == token
                              && signedInWithProcessorAccount (*current, current->connectionAccount()) && current->serviceOnline());

        if (allowed && send)
            send (endpoint, body, std::move (done), token);
        else if (done)
            done (networkError());
    };

    auto connections = std::make_unique<AccountConnections> (editor.connectionAccountName(), account.userId, token, std::move (onChanged),
                                                             std::move (reader), std::move (request), services.openUrl, false);
    // The browser's answer pages show the program's logo.
    connections->wordmarkPng = loginPageLogoPng();
    return connections;
}
} // namespace

AccountConnectionServices AccountConnectionServices::standard()
{
    AccountConnectionServices services;
    services.read = [] (const juce::String& token, std::function<void (int, juce::var)> done)
    {
        AccountConnections::read (token, false, std::move (done));
    };
    services.requestWithSession = [] (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done,
                                      const juce::String& token)
    {
        BrowserSignIn::requestWithSession (endpoint, body, std::move (done), token);
    };
    services.openUrl = desktopBrowserOpener();
    return services;
}

void accountConnectionCommand (AccountConnectionEditor& editor, const juce::String& action, const juce::var& payload,
                               const AccountConnectionServices& services)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto account = editor.connectionAccount();

    if (! signedInWithProcessorAccount (editor, account))
        return;

    if (action != "cancelConnection" && action != "dismissConnectionPhoto" && ! editor.serviceOnline())
        return;

    auto& connections = editor.accountConnections();

    if (connections == nullptr || connections->getAccessToken() != account.accessToken
        || (account.userId.isNotEmpty() && account.userId != connections->getUserId()))
    {
        connections.reset();
        editor.lastConnectedProvider().clear();
        connections = makeConnections (editor, account, services);
    }

    const auto provider = browserSignIn::text (payload.getProperty ("provider", {}));

    if (action == "readConnections")
        connections->refresh();
    else if (action == "connectAccount")
        connections->start (provider, clientVersion(), clientOperatingSystem());
    else if (action == "confirmConnection")
        connections->confirmPassword (browserSignIn::text (payload.getProperty ("password", {})));
    else if (action == "verifyConnection")
        connections->verifyWith (provider);
    else if (action == "cancelConnection")
        connections->cancel();
    else if (action == "previewConnectionPhoto")
        connections->previewPhoto (provider, false);
    else if (action == "dismissConnectionPhoto")
        connections->dismissPhoto();
}
} // namespace teqo
