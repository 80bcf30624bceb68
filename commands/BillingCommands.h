#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
class WorkspaceCommandTable;

// The billing, credit and voice operations that the page's billing commands forward to. The
// editor implements it with its billing members and the processor's credit reward feedback;
// tests use recording fakes. Message thread.
class BillingCommandEditor
{
public:
    virtual ~BillingCommandEditor() = default;

    // Removes the oldest credit reward notice when it has this id (CreditRewardFeedback).
    virtual void acknowledgeCreditFeedback (const juce::String& id) = 0;

    // True when the payment page exists, shows the product "subscription" and is visible.
    virtual bool subscriptionPageShowing() const = 0;
    // How far below the editor's top edge the subscription payment page starts, in pixels.
    virtual int billingTopInset() const = 0;
    virtual void setBillingTopInset (int pixels) = 0;
    // Lays the editor out again (resized).
    virtual void layOutAgain() = 0;

    // Opens the checkout or billing page of a product ("subscription" or a price id); the third
    // argument says that the workspace page asked.
    virtual void openWorkspacePaylink (const juce::String& product, bool startTrial, bool fromWorkspace) = 0;
    virtual void closeWorkspacePaylink() = 0;
    // Whether the program is the foreground application (workspaceIsForeground), and the
    // checkout's following of it (updateWorkspaceCheckoutFocus).
    virtual bool workspaceIsForeground() = 0;
    virtual void updateWorkspaceCheckoutFocus (bool focused) = 0;

    virtual void watchCreditReceipts (bool enabled) = 0;
    virtual void requestAccountTransactions (const juce::String& filter, const juce::String& cursor, bool refresh) = 0;
    virtual void redeemWorkspaceCode (const juce::String& code) = 0;
    // The dirovi zoda's refresh (empty reward id, false, false), enrolment (empty reward id,
    // false, true) or activation of a reward (its id, false, false).
    virtual void requestDiroviZoda (const juce::String& rewardId, bool force, bool enrol) = 0;
    // Reads (false) or changes (true) the private voices the command names.
    virtual void requestPrivateVoices (bool change, const juce::var& command) = 0;
};

// The page's billing, credit, dirovi zoda and private voice commands, all behind both gates:
// "billingLayout" moves the subscription payment page (a JSON number from 40 to 512, rounded up,
// laid out again only when it changed) and "closeBilling" closes it, both only while it shows
// and quietly; "creditFeedbackSeen" acknowledges a reward notice quietly; "billing" opens
// checkout, the plan page or the microphone pack page while the service is reachable; the rest
// forward their payload and end with a forced publish, as does every refusal of "billing" and
// "watchCreditReceipts".
void addBillingCommands (WorkspaceCommandTable& table);
} // namespace teqo
