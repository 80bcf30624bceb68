#pragma once

#include "account/AccountConnections.h"
#include "account/AccountHost.h"
#include "account/WorkspaceBilling.h"
#include "commands/WorkspaceSnapshotSources.h"

#include <functional>

namespace teqo
{
// The account and billing as the state object reads and starts them, over the account's own
// records (the processor's AccountState), its reset and request operations, and the editor's
// WorkspaceBilling. The editor owns one beside its billing and returns it from
// WorkspaceSnapshotEditor::accountCaches() and billing(). Message thread.
class AccountSnapshotSources final : public SnapshotAccount, public SnapshotBilling
{
public:
    // The editor's linked sign-in providers: null while it holds none.
    using ConnectionsLookup = std::function<const AccountConnections*()>;

    AccountSnapshotSources (AccountEditor& editor, WorkspaceBilling& billing, ConnectionsLookup connections);

    // SnapshotAccount
    void resetAccountTransactions (const juce::String& account) override;
    void resetAccountProfile (const juce::String& account) override;
    void requestAccountProfile() override;
    Transactions transactions() const override;
    Profile profile() const override;
    RecoveryRequest audioRecoveryRequest() const override;
    Connections accountConnections() const override;
    bool accountRefreshRunning() const override;
    std::int64_t accountSession() const override;
    juce::var processingPolicy() const override;
    std::int64_t creditBalance() const override;

    // SnapshotBilling
    void resetDiroviZodaAccount (const juce::String& account) override;
    void requestDiroviZoda() override;
    DiroviZoda diroviZoda() const override;
    void resetMonthlySubscription (const juce::String& account) override;
    void requestMonthlySubscription() override;
    Subscription monthlySubscription() const override;
    void refreshProcessingAccess (bool force) override;
    Redemption redemption() const override;
    juce::var firstRewardAddition() const override;
    CreditReceipt watchedCreditReceipt() const override;
    Checkout checkout() const override;

private:
    AccountState& state() const;

    AccountEditor& editor;
    WorkspaceBilling& billing;
    ConnectionsLookup connections;
};
} // namespace teqo
