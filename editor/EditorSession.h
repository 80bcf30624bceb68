#pragma once

#include "account/StoredSession.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// How an editor decides at start whether it is signed in: from the account the processor kept,
// or from the session saved by an earlier sign-in.
namespace teqo
{
// A saved sign-in: the user name and the access token, as the account's one reader of
// "session.dat" (account/StoredSession) gives it.
using SavedSession = StoredSession;

// Takes away what others may do with the session: the "Teqo" folder becomes 0700 and the session
// file 0600 when they allow more; links are left alone. Any thread.
void makeSessionPrivate (const juce::File& sessionFile);

// What the processor keeps of the embedded sign-in page between editors.
struct SignInPageState
{
    juce::String view;
    bool busy = false;
    juce::String action;
    bool success = false;
    juce::String message;

    // Work in progress or a result that the next editor shows again instead of a saved session.
    bool showsOutcome() const;
};

// The start's sign-in decision.
struct StartSession
{
    // The sign-in page shows the outcome it kept; nothing else is decided.
    bool keepSignInPage = false;
    // The token the processor's service requests send from now on.
    juce::String serviceToken;
    // The account the editor signs in with; none leaves it signed out on the sign-in page.
    std::optional<SavedSession> account;
    // The account is not yet the processor's: the sign-in page shows "checking" meanwhile.
    bool checking = false;
};

// Decides from the processor's account, its sign-in page and the saved session (read only when
// needed); the processor's account wins over the file. Pure apart from `readSaved`.
StartSession decideStartSession (const juce::String& processorToken,
                                 const juce::String& processorAccountName,
                                 const SignInPageState& signInPage,
                                 const std::function<std::optional<SavedSession>()>& readSaved);

} // namespace teqo
