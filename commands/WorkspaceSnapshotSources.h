#pragma once

#include "workspace/ProcessingRequestGate.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// What the state object reads and starts of the account features that keep per-account caches:
// one interface per feature. Each cache remembers the account (access token) it was filled for;
// a reset with another account empties it, a reset with the same account changes nothing. The
// editor hands these out over the features' own state. Message thread.
namespace teqo
{
// The account session and its caches: transactions, profile, cloud recovery requests, linked
// sign-in providers, the account refresh and what it stores (balance, policy, session number).
class SnapshotAccount
{
public:
    virtual ~SnapshotAccount() = default;

    struct Transactions
    {
        juce::var reply; // the last page object; void when none is loaded
        juce::String filter, cursor, message, source;
        bool busy = false;
        bool preview = false;
    };

    struct Profile
    {
        juce::var profile; // void when none is loaded
        juce::String message, savedRequest;
        bool busy = false;
        bool saving = false;
        bool preview = false;
        bool requested = false; // a read was asked for since the last reset
    };

    struct RecoveryRequest
    {
        bool busy = false;
        juce::String message;
    };

    // The linked sign-in providers, with the token and user id their state was made for.
    struct Connections
    {
        bool exists = false;
        juce::var snapshot;
        juce::String token, userId;
    };

    virtual void resetAccountTransactions (const juce::String& account) = 0;
    virtual void resetAccountProfile (const juce::String& account) = 0;
    // Reads the profile (not a save); refuses itself unless signed in and online.
    virtual void requestAccountProfile() = 0;

    virtual Transactions transactions() const = 0;
    virtual Profile profile() const = 0;
    // The state of a cloud recovery setting read or change; the setting itself is the processor's.
    virtual RecoveryRequest audioRecoveryRequest() const = 0;
    virtual Connections accountConnections() const = 0;

    // An account information refresh runs.
    virtual bool accountRefreshRunning() const = 0;
    // The account session number: grows at every sign-in and sign-out.
    virtual std::int64_t accountSession() const = 0;
    // The "processing_policy" of the last account information; void when signed out.
    virtual juce::var processingPolicy() const = 0;
    virtual std::int64_t creditBalance() const = 0;
};

// Billing and service access: dirovi zoda, subscription, processing access, code redemption,
// reward credits, the watched credit receipt and the checkout.
class SnapshotBilling
{
public:
    virtual ~SnapshotBilling() = default;

    struct DiroviZoda
    {
        juce::var reply;            // the last status reply; void when none
        double replyTimeMs = 0.0;   // high-resolution counter when it arrived
        double lastRefreshMs = 0.0; // 0 until a refresh is started for this account
        bool requestRunning = false;
        bool quietRefresh = false;  // the running request refreshes a loaded pass
        juce::String message;
    };

    struct Subscription
    {
        juce::var state;         // the subscription's public form, as stored
        bool requested = false;  // a read was asked for since the last reset
    };

    struct Redemption
    {
        bool busy = false;
        bool success = false;
        juce::String message;
    };

    struct CreditReceipt
    {
        juce::var receipt;       // void when none is watched
        juce::String token;      // the access token it was watched for
        std::int64_t session = 0; // the account session number it was watched in
    };

    struct Checkout
    {
        juce::String plan, status;
        int revision = 0;
        bool paymentPageShown = false; // the payment web view exists and is visible
    };

    virtual void resetDiroviZodaAccount (const juce::String& account) = 0;
    // The plain status refresh.
    virtual void requestDiroviZoda() = 0;
    virtual DiroviZoda diroviZoda() const = 0;

    virtual void resetMonthlySubscription (const juce::String& account) = 0;
    virtual void requestMonthlySubscription() = 0;
    virtual Subscription monthlySubscription() const = 0;

    // Decides itself whether a request is due; the policy is the processor's processing access.
    virtual void refreshProcessingAccess (bool force) = 0;

    virtual Redemption redemption() const = 0;
    // The oldest queued reward credit addition; void when none is queued.
    virtual juce::var firstRewardAddition() const = 0;
    virtual CreditReceipt watchedCreditReceipt() const = 0;
    virtual Checkout checkout() const = 0;
};

// Voices: clone access, the local clone references, private voices and the personal catalogue.
class SnapshotVoices
{
public:
    virtual ~SnapshotVoices() = default;

    // The clone access the account's last refresh granted, the record the processing request
    // reads too. The clone's busy flag, message and upload generation are the processor's clone
    // reference store's.
    using CloneAccess = ProcessingGateProcessor::CloneAccess;

    struct PrivateVoices
    {
        juce::var list, detail;
        bool busy = false;
        bool requested = false; // a read was asked for since the last reset
        juce::String message, completedRequest;
    };

    struct Catalog
    {
        juce::var value;      // the personal catalogue; void until loaded
        juce::String account; // the account it was loaded for
    };

    struct Favorites
    {
        std::int64_t revision = 0;
        juce::String savedRequest;
    };

    virtual CloneAccess cloneAccess() const = 0;
    // Takes the account and drops the access of the old one: flags off, reference and stacks
    // void, prices 0, and a new access generation.
    virtual void resetCloneAccess (const juce::String& account) = 0;
    // The reference of the stored record that matches the clone selection; void when none.
    virtual juce::var currentCloneReference (const juce::var& selection, const juce::String& clipId) = 0;
    // A stored reference record that is not marked unavailable and whose audio is on disk.
    virtual bool cloneReferenceAvailable (const juce::var& record) = 0;

    virtual void resetPrivateVoices (const juce::String& account) = 0;
    // Reads the list; refuses itself unless signed in and online.
    virtual void requestPrivateVoices() = 0;
    virtual PrivateVoices privateVoices() const = 0;

    virtual Catalog personalCatalog() const = 0;
    virtual void refreshWorkspaceCatalog() = 0;
    virtual Favorites modelFavorites() const = 0;
};

// The capture timeline of the standalone program, its undo history, export and backing track.
class SnapshotTimeline
{
public:
    virtual ~SnapshotTimeline() = default;

    struct Undo
    {
        std::int64_t revision = 0;
        bool canUndo = false;
        bool canRedo = false;
    };

    struct Export
    {
        bool exists = false;
        bool finished = false;
        bool singleClip = false;
        double progress = 0.0;
        juce::String message; // empty after success
    };

    virtual Undo undoHistory() const = 0;
    virtual Export timelineExport() const = 0;

    // Takes over finished backing-track loads and analyses, then the backing track for the page.
    virtual void pollStandaloneBacking() = 0;
    virtual juce::var standaloneBackingSnapshot() const = 0;

    // A take that is not hidden has a failed tuning render.
    virtual bool tuningFailed() const = 0;
    // A playback request waits for the tuned render (false without a timeline).
    virtual bool playbackPending() const = 0;
};
} // namespace teqo
