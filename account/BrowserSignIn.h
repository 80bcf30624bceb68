#pragma once

#include "account/BackgroundTasks.h"
#include "account/BrowserAuthCallback.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>

// One sign-in with an identity provider ("google" or "apple") through the system browser: the
// start request, the browser page, the loopback callback, the redemption of the code for a
// session, the account step the service may ask for, and the end of the attempt. Two owners
// drive it: the sign-in page signs a user in; the linked providers (account-connection mode) link
// a provider to the signed-in account or prove the account. Everything runs on the message
// thread but the network requests, which run on the background request pool.
class BrowserSignIn final : private juce::Timer
{
public:
    // Every state change: ("starting", ""), ("waiting", ...), ("exchanging", ...), ("account", ...),
    // ("connected", ""), ("error", message) or ("idle", "").
    using StateReport = std::function<void (const juce::String& state, const juce::String& message)>;
    // The session of a completed sign-in (not used in account-connection mode).
    using SignedIn = std::function<void (const juce::String& userName, const juce::String& accessToken,
                                         const juce::String& userId, const juce::StringArray& models)>;
    // The transport: POSTs the body to the endpoint under "/v1/auth/browser/" and calls `done`
    // once with the reply object (see requestWithSession).
    using Request = std::function<void (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done)>;
    // Opens an address in the system browser; false when it could not.
    using OpenUrl = std::function<bool (const juce::URL&)>;
    // Receives the authorization code, or the cancellation, from the browser. Any thread.
    using CodeReceiver = std::function<void (juce::String code, bool canceled)>;

    // Takes the place of the loopback listener and the browser when `open` is set.
    struct Handoff
    {
        juce::String flow;         // the "flow" sent in place of "pkce-loopback-v1"
        juce::String redirectUri;  // announced to the service
        // Presents the browser page (address, state, code receiver); false when it cannot.
        std::function<bool (const juce::URL&, const juce::String&, CodeReceiver)> open;
        std::function<void()> close;
    };

    // What tests replace: the millisecond clock of the deadlines, the token maker and the
    // listener's time bounds.
    struct Environment
    {
        std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
        std::function<juce::String()> makeToken = teqo::browserAuth::newToken;
        BrowserAuthCallback::Limits callbackLimits;
    };

    // Starts nothing. Message thread.
    BrowserSignIn (StateReport onStateChanged, SignedIn onSignedIn, Request request, OpenUrl openUrl);

    // Cancels the attempt (releasing its device code); replies still on their way are dropped.
    // Message thread.
    ~BrowserSignIn() override;

    BrowserSignIn (const BrowserSignIn&) = delete;
    BrowserSignIn& operator= (const BrowserSignIn&) = delete;

    // Begins an attempt with the provider ("google" or "apple" exactly); does nothing while one
    // is active. Message thread.
    void start (const juce::String& pluginVersion, const juce::String& os, const juce::String& provider);

    // Ends the current attempt and asks the service to drop its device code; with `notify`
    // reports ("idle", ""). Message thread.
    void cancel (bool notify);

    // The account step after "needs_account": create an account, or link to an existing one by
    // its password. Message thread.
    void finishAccount (const juce::String& username, const juce::String& password, bool create, bool acceptedTerms);

    // The account step of account-connection mode: confirm with the session token of another
    // sign-in of the same account. Message thread.
    void confirmAccountWithSession (const juce::String& confirmationToken);

    // The transport without an account token. Any thread; `done` runs on a pool thread.
    static void request (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done);

    // The transport: one HTTPS POST on the background request pool, the token as "Authorization"
    // only for "start", "native/redeem" and "native/finish" and only when it is a valid access
    // token; `done` gets the reply object with "http_status" (see browserSignIn::transportReply).
    // Nothing is sent, and `done` is never called, while no background task owner exists.
    // Any thread; `done` runs on a pool thread.
    static void requestWithSession (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done,
                                    juce::String accessToken);

    // Set by the owner while no attempt is active.
    Handoff handoff;
    bool accountConnection = false;
    bool nativeAccountRequested = false;
    juce::MemoryBlock wordmarkPng;  // shown on the listener's answer pages
    Environment environment;

    // Read by the owners. Message thread.
    bool isActive() const noexcept { return active; }
    const juce::String& getProvider() const noexcept { return provider; }
    const juce::String& getContinuation() const noexcept { return continuation; }
    const juce::var& getProfile() const noexcept { return profile; }
    bool accountCanBeCreated() const noexcept { return canCreate; }
    bool usernameIsAutomatic() const noexcept { return automaticUsername; }
    bool emailExists() const noexcept { return existingEmail; }
    // When the attempt ends with the expiry error, on the environment's clock.
    double deadline() const noexcept { return expiresAt; }

private:
    void timerCallback() override;
    void exchange();
    juce::var proofBody() const;
    juce::var accountStepBody (const juce::String& action) const;
    void sendAccountStep (const juce::var& body, const juce::String& progress, const juce::String& endedMessage,
                          std::function<juce::String (const juce::var&)> refusal);
    void perform (const juce::String& endpoint, const juce::var& body, std::uint32_t attempt, std::function<void (const juce::var&)> onReply);
    void acceptStartReply (const juce::var& reply);
    void acceptCode (const juce::String& code, bool canceled);
    void acceptRedeemReply (const juce::var& reply);
    void acceptSession (const juce::var& reply);
    void complete();
    void endListener (BrowserAuthCallback::Outcome verdict);
    void forgetAttempt();
    void finishError (const juce::String& message);
    void report (const juce::String& state, const juce::String& message);
    CodeReceiver codeReceiver (std::uint32_t attempt);
    double now() const;

    teqo::BackgroundTaskOwner backgroundOwner;
    StateReport onStateChanged;
    SignedIn onSignedIn;
    Request transport;
    OpenUrl openUrl;
    bool handoffOpen = false;
    CodeReceiver pendingCodeReceiver;
    std::unique_ptr<BrowserAuthCallback> callback;
    juce::String deviceCode;
    juce::String codeVerifier;
    juce::String state;
    juce::String authorizationCode;
    juce::String redirectUri;
    juce::String continuation;
    juce::String provider;
    juce::var profile;
    bool nativeAccount = false;
    bool canCreate = false;
    bool automaticUsername = false;
    bool existingEmail = false;
    bool active = false;
    bool exchanging = false;
    std::uint32_t generation = 0;
    int exchangeAttempts = 0;
    double expiresAt = 0.0;
    double retryAt = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BrowserSignIn)
};
