#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
class WorkspaceCommandTable;

// The account operations that the page's account commands forward to. The editor implements it
// with its account members (account/AccountRefresh.h, AccountSession.h, AccountSettings.h, the
// linked-provider command and the live ticket); tests use recording fakes. Message thread.
class AccountCommandEditor
{
public:
    virtual ~AccountCommandEditor() = default;

    // Refreshes the account information as the page asks it (doUpdateAccountInfo (false, true)).
    virtual void refreshAccountInfo() = 0;
    // The page's notice that the account changed: a refresh now, or, while one runs, one more
    // after it succeeds (noteAccountChanged).
    virtual void noteAccountChanged() = 0;

    // Shows the sign-in page (showLoginUi) and brings it to the front with the keyboard focus.
    virtual void showSignInPage() = 0;
    // Signs out (doLogout).
    virtual void signOut() = 0;

    // Reads (false) or saves (true, from the command) the account profile.
    virtual void requestAccountProfile (bool save, const juce::var& command) = 0;
    // Reads (false) or sets (true, from the command) the cloud audio recovery setting.
    virtual void requestAudioRecovery (bool set, const juce::var& command) = 0;
    // The linked-provider action of this name with the command.
    virtual void accountConnectionCommand (const juce::String& action, const juce::var& command) = 0;
    // Answers the page's "accountLiveConnect" with a live ticket ("teqoAccountLiveTicket").
    virtual void requestAccountLiveTicket (const juce::var& command) = 0;
};

// The page's account commands: "accountLiveConnect" and "accountChanged" behind the sign-in gate
// alone, ending quietly; "signIn", "signOut", "refreshAccount", the profile, recovery and
// linked-provider actions behind both gates, each ending with a forced publish. "accountChanged"
// counts only from the presented page of its document and for the current account session, and
// "refreshAccount" starts a refresh only when none runs and the service is reachable.
void addAccountCommands (WorkspaceCommandTable& table);
} // namespace teqo
