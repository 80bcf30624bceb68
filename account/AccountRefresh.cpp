// The account refresh. Each refresh is identified by the editor's token, the account session
// generation and its own refresh generation; an answer applies only while all three still hold.

#include "account/AccountRefresh.h"

#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "account/AccountSession.h"
#include "account/AccountSettings.h"
#include "account/EditorCallbackPointer.h"

#include <memory>

namespace teqo
{
namespace
{
using AccountEditorPointer = EditorCallbackPointer<AccountEditor>;

constexpr double diroviZodaRefreshIntervalMs = 300000.0;
constexpr const char* processingStatus = "Processing...";

struct Refresh
{
    juce::String token;
    std::int64_t session = 0;
    std::int64_t generation = 0;
    AccountEditorPointer editor;
    AccountProcessor::Reference processor;
    std::shared_ptr<AccountCounters> counters;
    bool clearStatusWhenFunded = false;
    bool forceDiroviZodaRefresh = false;

    // No newer refresh, sign-in or sign-out since this one began. Any thread.
    bool countersCurrent() const
    {
        return counters->sessionGeneration.load() == session && counters->refreshGeneration.load() == generation;
    }

    // The editor while it lives, still holds this refresh's token and nothing newer began. Message
    // thread.
    AccountEditor* currentEditor() const
    {
        auto* open = editor.get();
        return open != nullptr && open->editorSession().account.accessToken == token && countersCurrent() ? open : nullptr;
    }
};

using RefreshPointer = std::shared_ptr<const Refresh>;

void applyBalance (const Refresh& refresh, std::uint64_t balance, bool changed, bool increased)
{
    auto* editor = refresh.currentEditor();

    if (editor == nullptr)
        return;

    auto& processor = editor->accountProcessor();
    auto& state = processor.accountState();
    auto& session = editor->editorSession();
    auto& billing = editor->accountBilling();

    if (refresh.clearStatusWhenFunded && balance > 0 && processor.statusMessage() != processingStatus)
        processor.setStatusMessage ({});

    if (! processor.isProcessing())
        processor.noteServiceConnection (true);

    editor->setCreditsText ("Credits: " + juce::String (balance));

    const auto confirmed = isSignedIn (*editor);
    state.refreshInFlight = false;

    // Only a change of account is a sign-in to the processor: setting the same account again
    // would also restart what it counts per sign-in.
    if (processor.accountToken() != refresh.token || processor.accountName() != session.userName)
        processor.setAccountAccess (session.userName, refresh.token);

    if (! confirmed)
    {
        state.signIn.busy = false;

        if (editor->showsSignInPage())
            editor->removeSignInPage();

        processor.attachVocalPreviewAccount();
    }

    billing.refreshCloneAccess();
    billing.refreshProcessingAccess (true);

    if (isSignedIn (*editor))
        processor.refreshVocalPreviewPolicy();

    const auto lastDiroviZoda = state.diroviZoda.requestedAt;

    if (! confirmed || lastDiroviZoda <= 0.0 || changed || refresh.forceDiroviZodaRefresh
        || state.clock() - lastDiroviZoda >= diroviZodaRefreshIntervalMs)
        billing.requestDiroviZoda ({}, true, false);

    billing.requestMonthlySubscription();
    editor->updateWorkspaceAccess();

    if (increased || billing.creditReceiptsRequestFailed() || ! billing.creditReceiptsLoaded())
        billing.requestCreditReceipts (increased);

    const auto& recovery = state.audioRecovery;

    if (changed || session.accountRefreshQueued || recovery.key != refresh.token || recovery.value.getDynamicObject() == nullptr)
        requestAudioRecovery (*editor, false, {});

    if (session.accountRefreshQueued)
    {
        session.accountRefreshQueued = false;
        doUpdateAccountInfo (*editor, false, true);
    }
}

void endSession (const Refresh& refresh)
{
    auto* editor = refresh.currentEditor();

    if (editor == nullptr)
        return;

    auto& signIn = editor->accountProcessor().accountState().signIn;
    doLogout (*editor);
    signIn.message = accountRefreshMessage::sessionExpired;

    if (editor->showsSignInPage())
        editor->refreshSignInPage();
}

void noteNetworkFailure (const Refresh& refresh)
{
    auto* editor = refresh.currentEditor();

    if (editor == nullptr)
        return;

    auto& processor = editor->accountProcessor();
    auto& state = processor.accountState();

    if (! processor.isProcessing())
        processor.noteServiceConnection (false);

    state.refreshInFlight = false;
    editor->editorSession().accountRefreshQueued = false;

    // A confirmed session stays; the next refresh tries again.
    if (isSignedIn (*editor))
        return;

    editor->editorSession().account.signedIn = false;
    state.signIn.busy = false;
    state.signIn.message = accountRefreshMessage::couldNotRestore;

    // The restore gave the service its token ahead of the account; the account it abandons
    // takes it back.
    if (processor.backgroundToken() != processor.accountToken())
        processor.setAccessToken (processor.accountToken());

    if (editor->showsSignInPage())
        editor->refreshSignInPage();

    editor->updateWorkspaceAccess();
}
} // namespace

void doUpdateAccountInfo (AccountEditor& editor, bool clearStatusWhenFunded, bool forceDiroviZodaRefresh)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto& session = editor.editorSession();

    if (! session.account.signedIn || session.account.accessToken.isEmpty())
        return;

    auto& processor = editor.accountProcessor();
    auto& state = processor.accountState();
    state.refreshInFlight = true;

    auto refresh = std::make_shared<Refresh>();
    refresh->counters = state.counters;
    refresh->generation = state.counters->refreshGeneration.fetch_add (1) + 1;
    refresh->token = session.account.accessToken;
    refresh->session = state.counters->sessionGeneration.load();
    refresh->editor = AccountEditorPointer (&editor);
    refresh->processor = processor.reference();
    refresh->clearStatusWhenFunded = clearStatusWhenFunded;
    refresh->forceDiroviZodaRefresh = forceDiroviZodaRefresh;
    const RefreshPointer current = refresh;

    // The handlers run on a pool thread; they touch nothing but the shared counters there.
    auto onSuccess = [current] (std::uint64_t balance, const juce::StringArray&)
    {
        if (! current->countersCurrent())
            return;

        const auto old = current->counters->creditBalance.exchange (balance);
        const auto changed = balance != old;
        const auto increased = old < balance;
        juce::MessageManager::callAsync ([current, balance, changed, increased] { applyBalance (*current, balance, changed, increased); });
    };

    auto onError = [current] (const juce::String& message)
    {
        if (! current->countersCurrent())
            return;

        if (message == accountMessage::requestFailed)
            juce::MessageManager::callAsync ([current] { noteNetworkFailure (*current); });
        else
            juce::MessageManager::callAsync ([current] { endSession (*current); });
    };

    auto onPremium = [current] (bool premium)
    {
        juce::MessageManager::callAsync ([current, premium]
        {
            if (auto* open = current->currentEditor())
                open->editorSession().premium = premium;
        });
    };

    auto onPolicy = [current] (const juce::var& policy)
    {
        // A deep copy: nothing else may change the stored policy.
        juce::MessageManager::callAsync ([current, policy = policy.clone()]
        {
            auto* owner = current->processor();

            if (owner == nullptr || ! current->countersCurrent() || owner->backgroundToken() != current->token)
                return;

            owner->accountState().processingPolicy = policy;
            owner->refreshRecordingLimit();
        });
    };

    getInfo (session.userName, refresh->token, std::move (onSuccess), std::move (onError), std::move (onPremium), std::move (onPolicy));
}

void noteAccountChanged (AccountEditor& editor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (editor.accountProcessor().accountState().refreshInFlight)
        editor.editorSession().accountRefreshQueued = true;
    else
        doUpdateAccountInfo (editor, false, true);
}
} // namespace teqo
