#pragma once

#include "account/SignInState.h"
#include "service/ServiceTransport.h"

#include <juce_events/juce_events.h>

namespace teqo
{
// What the sign-up and password-reset forms use of the editor. Message thread.
class AccountFormEditor
{
public:
    virtual ~AccountFormEditor() = default;

    virtual SignInProcessor& signInProcessor() = 0;

    // True when the editor is signed in with the processor's session.
    virtual bool signedInWithProcessorSession() = 0;

    // Shows the sign-in state again on the editor's sign-in page, when there is one.
    virtual void refreshSignInPage() = 0;
};

// The sign-in page's sign-up or password-reset form: checked here, sent to the service on the
// background request pool, its outcome recorded in the processor's sign-in state (from where
// the page shows it). Ignored while a request runs or the editor is signed in. Message thread.
void submitWorkspaceAccountForm (AccountFormEditor& editor, const juce::var& form);

// "teqo1." and the attribution of an account made by this build: {"v", "source", "wrapper",
// "host", "runtime", "client_version", "platform"} as one-line JSON in base64url without "=".
// Pure; any thread.
juce::String nativeSignupCode (const juce::String& wrapper, const juce::String& host, const juce::String& clientVersion);

// Why a user name chosen for a new account is refused: an e-mail address, or fewer than 3
// characters; empty when neither. Both sign-up forms ask it of the trimmed name. Pure.
juce::String chosenUserNameProblem (const juce::String& trimmedUserName);

namespace accountForms
{
// The largest reply that is read; a longer one counts as none.
inline constexpr std::size_t replyCap = 65536;

// The form as the page sent it, missing keys read as empty texts or false; the e-mail address
// and the user name trimmed.
struct Form
{
    juce::String action, email, username, password;
    bool agreed = false;
};

Form read (const juce::var& form);

// The message of the first check the form fails; empty when it passes. Pure; any thread.
juce::String check (const Form& form);

// The request body: "email", and for a sign-up also "username", "password" and "affiliate_code".
juce::var body (const Form& form, const juce::String& affiliateCode);

// A request's outcome: whether the form was done and the service's message for it.
struct Outcome
{
    bool done = false;
    juce::String message;
};

// What a reply (or its absence) means. Pure; any thread.
Outcome outcomeOf (const JobHttpReply& reply, ServiceFailure failure);

// POSTs the body's JSON text to "/register" for a sign-up, "/forgot-password" otherwise, and
// waits for the outcome. Blocks; any thread but the message thread.
Outcome send (const juce::String& action, const juce::String& bodyJson);

// Records a completed request in the sign-in state. Message thread.
void complete (SignInState& state, const juce::String& action, const Outcome& outcome);
} // namespace accountForms
} // namespace teqo
