#pragma once

#include "account/DiroviZodaStatus.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace teqo
{
// The sign-in page's state, kept by the processor so that a new editor and a new page show the
// same form draft, busy flag and message. Message thread.
struct SignInState
{
    juce::var draft;
    bool busy = false;
    bool success = false;
    juce::String action;  // "signin", "signup", "reset", or "checking" while a stored session is confirmed
    juce::String message;
};

// The account values that background request threads read or write. Requests hold them by
// shared pointer, so a reply arriving after its processor has gone writes nowhere harmful.
struct AccountCounters
{
    // The credit balance of the last account refresh.
    std::atomic<std::uint64_t> creditBalance { 0 };
    // Raised when a sign-in starts and at sign-out; a result of another session is dropped.
    std::atomic<std::int64_t> sessionGeneration { 0 };
    // Raised when an account refresh starts; only the latest refresh applies its answer.
    std::atomic<std::int64_t> refreshGeneration { 0 };
};

// The per-account caches of the processor. Each remembers the account key (the signed-in access
// token, or empty) it was filled for, and its revision, which every reset and request raises so
// that an older reply is dropped. Message thread.
struct AccountTransactions
{
    juce::var data;
    juce::String key;
    juce::String source;  // empty until the first reset, "live" from then on
    juce::String filter { "payments" };
    juce::String cursor;
    juce::String message;
    bool busy = false;
    bool preview = false;
    std::int64_t revision = 0;
};

struct MonthlySubscription
{
    juce::var value;
    juce::String key;
    bool busy = false;
    bool requested = false;
    std::int64_t revision = 0;
    std::int64_t sessionGenerationSeen = 0;
};

struct AccountProfileCache
{
    juce::var data;
    juce::String key;
    juce::String message;
    juce::String savedRequest;
    bool busy = false;
    bool saving = false;
    bool requested = false;
    bool preview = false;
    std::int64_t revision = 0;
};

struct PrivateVoices
{
    juce::var list;
    juce::var detail;
    juce::String key;
    juce::String message;
    juce::String completedRequest;
    bool busy = false;
    bool loaded = false;
    std::int64_t revision = 0;
};

// The cloud audio recovery setting as the page sees it; sign-out keeps it, a request for
// another account empties it first.
struct AudioRecoveryCache
{
    juce::var value;
    juce::String key;
    juce::String message;
    bool busy = false;
    std::int64_t revision = 0;
};

// The account's processing access policy as the service last sent it, and its request.
struct ProcessingAccessState
{
    juce::var access;      // the stored access object, or void when nothing is known
    juce::String owner;    // the account key the object belongs to
    bool loading = false;
    double requestedAt = 0.0;  // high-resolution clock; 0: no request since the last reset
    std::uint64_t generation = 0;
};

// The Dirovi Zoda: the last normalised status, the request in flight and its message.
struct DiroviZodaState
{
    // How long a device registration waits for another process holding the token file's lock.
    static constexpr int defaultDeviceLockWaitMs = 15000;

    juce::var status;
    juce::String owner;
    juce::String message;
    bool busy = false;
    // The request in flight refreshes a loaded status in the background: the page is not told.
    bool quiet = false;
    bool refreshPending = false;
    bool activationPending = false;
    double receivedAt = 0.0;   // high-resolution clock
    double requestedAt = 0.0;  // high-resolution clock; 0: no request since the last reset
    std::uint64_t generation = 0;
    int deviceLockWaitMs = defaultDeviceLockWaitMs;
};

struct CodeRedemption
{
    bool busy = false;
    bool success = false;
    juce::String message;
};

// Everything of the signed-in account that the processor keeps for its whole life, so that a
// sign-in or refresh that completes after its editor closed still applies and the next editor
// shows the same state. Message thread, except the counters.
struct AccountState
{
    SignInState signIn;
    std::shared_ptr<AccountCounters> counters = std::make_shared<AccountCounters>();

    // The account's processing policy; void until the service sent one, and after sign-out.
    juce::var processingPolicy;
    bool refreshInFlight = false;
    // The high-resolution clock in milliseconds; tests replace it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    AccountTransactions transactions;
    MonthlySubscription subscription;
    AccountProfileCache profile;
    PrivateVoices privateVoices;
    AudioRecoveryCache audioRecovery;
    CodeRedemption codeRedemption;
    ProcessingAccessState processingAccess;
    DiroviZodaState diroviZoda;
    CreditRewardFeedback creditRewards;
};
} // namespace teqo
