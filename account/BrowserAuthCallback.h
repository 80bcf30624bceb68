#pragma once

#include "account/BrowserAuth.h"
#include "account/BrowserAuthHttp.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// The loopback address that the browser comes back to at the end of a browser sign-in: a thread
// listening on 127.0.0.1 at a port the system chooses, which accepts exactly one well-formed
// callback of this attempt, hands its code to the sign-in, waits for the sign-in's verdict and
// answers the browser by it. Every other request gets the 400 page and the listener goes on.
class BrowserAuthCallback final : private juce::Thread
{
public:
    // The sign-in's verdict on the attempt.
    enum Outcome : int
    {
        pending = 0,
        createAccount = 1,   // an account is needed and may be created in TEQO
        confirmAccount = 2,  // an account is needed and must be confirmed in TEQO
        signedIn = 3,
        ended = 4            // cancelled, failed, expired or the listener destroyed
    };

    // The time bounds of one connection; tests shorten them.
    struct Limits
    {
        int requestBudgetMs = 2000;   // from the accept until the request must be read whole
        int verdictWaitMs = 300000;   // how long an accepted callback waits for the verdict
    };

    struct Options
    {
        Limits limits;
        // Makes the path token and each page nonce.
        std::function<juce::String()> makeToken = teqo::browserAuth::newToken;
        // The PNG wordmark at the top of the answer pages (the sign-in page's logo).
        juce::MemoryBlock wordmarkPng;
    };

    // Stores the attempt's state token and the function that receives the callback (on the
    // listener thread; it must only post). Nothing listens yet. Message thread.
    BrowserAuthCallback (const juce::String& expectedState, std::function<void (const juce::String& code, bool canceled)> onCallback);
    BrowserAuthCallback (const juce::String& expectedState, std::function<void (const juce::String& code, bool canceled)> onCallback,
                         Options options);

    // Stores `ended` under the writing rule, wakes the thread and waits until it has ended; a
    // browser waiting for its answer gets it first. Message thread.
    ~BrowserAuthCallback() override;

    BrowserAuthCallback (const BrowserAuthCallback&) = delete;
    BrowserAuthCallback& operator= (const BrowserAuthCallback&) = delete;

    // Opens the socket on 127.0.0.1 (port chosen by the system, at least 1024), fills the
    // redirect URI and starts the thread; false when any step fails. Once, message thread.
    bool begin();

    // "http://127.0.0.1:<port>/teqo-auth/<token>", once begin succeeded. Message thread.
    const juce::String& getRedirectUri() const noexcept { return redirectUri; }

    // Stores a verdict: signedIn and ended unless a final one is already there, createAccount and
    // confirmAccount only over pending; then wakes the thread. Message thread.
    void setOutcome (Outcome verdict);

    Outcome getOutcome() const noexcept { return (Outcome) outcome.load(); }

private:
    // A socket descriptor, closed with its owner.
    struct Socket
    {
        int fd = -1;

        Socket() = default;
        explicit Socket (int handle) noexcept : fd (handle) {}
        ~Socket() { close(); }
        Socket (const Socket&) = delete;
        Socket& operator= (const Socket&) = delete;
        void close() noexcept;
    };

    void run() override;

    // Reads, checks and answers one connection; true when it was the accepted callback.
    bool serve (const Socket& connection, const juce::String& hostText);
    std::string readRequest (const Socket& connection);
    bool fromThisMachine (const Socket& connection, const juce::String& hostText) const;
    void sendAnswer (const Socket& connection, const std::string& response);

    Socket serverSocket;
    juce::String hostHeader;
    juce::String callbackPath;
    juce::String expectedState;
    juce::String redirectUri;
    std::function<void (const juce::String&, bool)> onCallback;
    std::atomic<int> outcome { pending };
    Options options;
    teqo::browserAuth::CallbackTarget target;
};
