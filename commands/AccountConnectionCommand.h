#pragma once

#include "account/AccountConnections.h"
#include "processor/results/WorkspaceHistory.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace teqo
{
// What the linked-provider commands use of the editor. Message thread.
class AccountConnectionEditor : public WorkspacePagePublisher
{
public:
    // The editor's sign-in flag, access token and user id.
    virtual EditorAccount connectionAccount() const = 0;

    // The signed-in account's user name.
    virtual juce::String connectionAccountName() const = 0;

    // The processor's copy of the account's access token.
    virtual juce::String processorAccessToken() const = 0;

    // True while the processor's service connection is online.
    virtual bool serviceOnline() const = 0;

    // The editor's `accountConnections` member.
    virtual std::unique_ptr<AccountConnections>& accountConnections() = 0;

    // The editor's `lastConnectedProvider` member.
    virtual juce::String& lastConnectedProvider() = 0;

    // Rereads the account profile after a provider was connected (requestAccountProfile with
    // false and void).
    virtual void rereadAccountProfile() = 0;

    // The editor's callback pointer: a function that yields the editor while it is alive and not
    // being destroyed, else null.
    virtual std::function<AccountConnectionEditor*()> connectionCallbackPointer() = 0;
};

// The service side of the commands; tests replace it.
struct AccountConnectionServices
{
    // Reads the provider list with the token (AccountConnections::read without the private test).
    std::function<void (const juce::String& token, std::function<void (int, juce::var)> done)> read;
    // The browser sign-in transport with the token (BrowserSignIn::requestWithSession).
    std::function<void (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done,
                        const juce::String& token)>
        requestWithSession;
    // Opens the system's default browser.
    BrowserSignIn::OpenUrl openUrl;

    // The service and the default browser.
    static AccountConnectionServices standard();
};

// The page actions of the linked providers ("readConnections", "connectAccount",
// "confirmConnection", "verifyConnection", "cancelConnection", "previewConnectionPhoto",
// "dismissConnectionPhoto"), while the editor is signed in with the processor's account and,
// except to cancel or dismiss, online. The editor's AccountConnections is made, or remade for
// another account, on the way. The page learns the outcome from the next state object.
// Message thread.
void accountConnectionCommand (AccountConnectionEditor& editor, const juce::String& action, const juce::var& payload,
                               const AccountConnectionServices& services = AccountConnectionServices::standard());
} // namespace teqo
