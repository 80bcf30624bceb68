#pragma once

#include "account/BackgroundTasks.h"
#include "account/BrowserSignIn.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace teqo
{
// The identity providers linked to one signed-in account, as the workspace page shows them: the
// list read from the service, the phase and message of the current attempt to link one, the
// account step the service may ask for (the account's password, or a sign-in with another
// linked provider), and the offer of a provider's photo for the profile. Message thread, except
// the read and the check of its reply, which run on the background request pool.
class AccountConnections
{
public:
    // Reads the provider list and calls back (on any thread) with the HTTP status and the reply.
    using Reader = std::function<void (std::function<void (int, juce::var)>)>;

    // An empty `request` sends with this account's token; `openUrl` is the desktop browser's
    // opener, which the layer above passes in (an empty one opens nothing). Message thread.
    AccountConnections (juce::String accountName, juce::String userId, juce::String accessToken, std::function<void()> onChanged,
                        Reader reader, BrowserSignIn::Request request, BrowserSignIn::OpenUrl openUrl, bool preview);

    // Cancels both sign-ins; later replies are dropped. Message thread.
    ~AccountConnections();

    AccountConnections (const AccountConnections&) = delete;
    AccountConnections& operator= (const AccountConnections&) = delete;

    // Starts a read of the provider list. Message thread.
    void refresh();

    // Starts linking a listed provider to the account. Message thread.
    void start (const juce::String& provider, const juce::String& pluginVersion, const juce::String& os);

    // Answers the account step with the account's password. Message thread.
    void confirmPassword (const juce::String& password);

    // Answers the account step by signing in with another provider already linked. Message thread.
    void verifyWith (const juce::String& provider);

    // Ends every attempt. Message thread.
    void cancel();

    // Offers a linked provider's photo as the profile photo. Message thread.
    void previewPhoto (const juce::String& provider, bool fromConnection);

    // Withdraws the photo offer. Message thread.
    void dismissPhoto();

    // True when the list holds the provider as connected. Message thread.
    bool available (const juce::String& provider, bool ignored = false) const;

    // {"supported", "loaded", "loading", "preview", "providers", "phase", "provider", "message",
    // "photoOffer"} for the page's state object. Message thread.
    juce::var snapshot() const;

    // The read: one POST of {"private_test": privateTest} with the token; `done` gets the status
    // (0 for no reply, or when the token may not go into a header, in which case nothing is sent)
    // and the parsed body (void when absent, over the cap or no JSON). Any thread; `done` runs
    // on a pool thread.
    static void read (const juce::String& accessToken, bool privateTest, std::function<void (int, juce::var)> done);

    const juce::String& getAccessToken() const noexcept { return accessToken; }
    const juce::String& getUserId() const noexcept { return userId; }

    // Copied into every sign-in this object creates; set before the first start.
    BrowserSignIn::Environment signInEnvironment;
    juce::MemoryBlock wordmarkPng;

private:
    std::unique_ptr<BrowserSignIn> makeSignIn (BrowserSignIn::StateReport report, BrowserSignIn::SignedIn signedIn);
    void connectReport (const juce::String& state, const juce::String& text);
    void verifyReport (const juce::String& state);
    void verifySignedIn (const juce::String& userName, const juce::String& token, const juce::String& uid);
    void applyRead (int status, const juce::var& result, const juce::String& uid);
    bool inAccountStep() const;
    void markConnected (const juce::String& connectedProvider);

    BackgroundTaskOwner backgroundOwner;
    juce::String accountName;
    juce::String userId;
    juce::String accessToken;
    juce::String provider;
    juce::String phase { "idle" };
    juce::String message;
    juce::String pluginVersion;
    juce::String os;
    std::function<void()> onChanged;
    Reader reader;
    BrowserSignIn::Request request;
    BrowserSignIn::OpenUrl openUrl;
    juce::var providers { juce::Array<juce::var>() };
    juce::var photoOffer;
    BrowserSignIn::Handoff handoff;
    std::unique_ptr<BrowserSignIn> connectSignIn;
    std::unique_ptr<BrowserSignIn> verifySignIn;
    bool preview = false;
    bool supported = false;
    bool loaded = false;
    bool loading = false;
    bool photoOfferPending = false;
    std::int32_t generation = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AccountConnections)
};
} // namespace teqo
