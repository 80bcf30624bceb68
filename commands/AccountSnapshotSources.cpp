#include "commands/AccountSnapshotSources.h"

#include "account/AccountSession.h"
#include "account/AccountSettings.h"
#include "account/DiroviZoda.h"

namespace teqo
{
AccountSnapshotSources::AccountSnapshotSources (AccountEditor& owner, WorkspaceBilling& editorBilling, ConnectionsLookup lookup)
    : editor (owner), billing (editorBilling), connections (std::move (lookup))
{
}

AccountState& AccountSnapshotSources::state() const
{
    return editor.accountProcessor().accountState();
}

//==============================================================================
void AccountSnapshotSources::resetAccountTransactions (const juce::String& account)
{
    teqo::resetAccountTransactions (state(), account);
}

void AccountSnapshotSources::resetAccountProfile (const juce::String& account)
{
    teqo::resetAccountProfile (state(), account);
}

void AccountSnapshotSources::requestAccountProfile()
{
    teqo::requestAccountProfile (editor, false, {});
}

SnapshotAccount::Transactions AccountSnapshotSources::transactions() const
{
    const auto& cache = state().transactions;
    return { cache.data, cache.filter, cache.cursor, cache.message, cache.source, cache.busy, cache.preview };
}

SnapshotAccount::Profile AccountSnapshotSources::profile() const
{
    const auto& cache = state().profile;
    return { cache.data, cache.message, cache.savedRequest, cache.busy, cache.saving, cache.preview, cache.requested };
}

SnapshotAccount::RecoveryRequest AccountSnapshotSources::audioRecoveryRequest() const
{
    const auto& cache = state().audioRecovery;
    return { cache.busy, cache.message };
}

SnapshotAccount::Connections AccountSnapshotSources::accountConnections() const
{
    const auto* linked = connections != nullptr ? connections() : nullptr;

    if (linked == nullptr)
        return {};

    return { true, linked->snapshot(), linked->getAccessToken(), linked->getUserId() };
}

bool AccountSnapshotSources::accountRefreshRunning() const
{
    return state().refreshInFlight;
}

std::int64_t AccountSnapshotSources::accountSession() const
{
    return state().counters->sessionGeneration.load();
}

juce::var AccountSnapshotSources::processingPolicy() const
{
    return state().processingPolicy;
}

std::int64_t AccountSnapshotSources::creditBalance() const
{
    return (std::int64_t) state().counters->creditBalance.load();
}

//==============================================================================
void AccountSnapshotSources::resetDiroviZodaAccount (const juce::String& account)
{
    teqo::resetDiroviZodaAccount (state(), account);
}

void AccountSnapshotSources::requestDiroviZoda()
{
    billing.requestDiroviZoda ({}, false, false);
}

SnapshotBilling::DiroviZoda AccountSnapshotSources::diroviZoda() const
{
    const auto& zoda = state().diroviZoda;
    return { zoda.status, zoda.receivedAt, zoda.requestedAt, zoda.busy, zoda.quiet, zoda.message };
}

void AccountSnapshotSources::resetMonthlySubscription (const juce::String& account)
{
    teqo::resetMonthlySubscription (state(), billing, account);
}

void AccountSnapshotSources::requestMonthlySubscription()
{
    billing.requestMonthlySubscription();
}

SnapshotBilling::Subscription AccountSnapshotSources::monthlySubscription() const
{
    const auto& cache = state().subscription;
    return { cache.value, cache.requested };
}

void AccountSnapshotSources::refreshProcessingAccess (bool force)
{
    billing.refreshProcessingAccess (force);
}

SnapshotBilling::Redemption AccountSnapshotSources::redemption() const
{
    const auto& redemption = state().codeRedemption;
    return { redemption.busy, redemption.success, redemption.message };
}

juce::var AccountSnapshotSources::firstRewardAddition() const
{
    return state().creditRewards.oldestNotice();
}

SnapshotBilling::CreditReceipt AccountSnapshotSources::watchedCreditReceipt() const
{
    // The billing hands out the receipt only while its watch belongs to the signed-in account
    // and session, so it is named for those.
    return { billing.creditReceipt(), editor.editorSession().account.accessToken, accountSession() };
}

SnapshotBilling::Checkout AccountSnapshotSources::checkout() const
{
    return { billing.checkoutProduct(), billing.checkoutStatus(), (int) billing.billingCheckout()["revision"], billing.paymentPageVisible() };
}
} // namespace teqo
