// Password sign-in, the session every sign-in path hands over, the restore of the stored
// session and sign-out. Results of the background requests apply on the message thread only
// while the processor exists and its account session generation is the request's.

#include "account/AccountSession.h"

#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "account/EditorCallbackPointer.h"
#include "account/ServiceErrors.h"
#include "account/StoredSession.h"
#include "service/AccessToken.h"

namespace teqo
{
namespace
{
using AccountEditorPointer = EditorCallbackPointer<AccountEditor>;
using LoginSuccess = std::function<void (const juce::String&, const juce::String&, const juce::StringArray&)>;
using LoginFailure = std::function<void (const juce::String&)>;

constexpr int signedOutRecordingLimitSeconds = 90;

// Work in progress or an outcome that the sign-in page shows again in place of a stored session.
bool signInPageHoldsOutcome (const SignInState& signIn)
{
    const auto view = signIn.draft.getProperty ("view", {}).toString();
    return (signIn.busy && signIn.action != "checking") || signIn.success || signIn.message.isNotEmpty() || view == "signup"
        || view == "reset";
}

bool supersedes (AccountProcessor* processor, std::int64_t generation)
{
    return processor == nullptr || processor->accountState().counters->sessionGeneration.load() != generation;
}

void failSignIn (const AccountProcessor::Reference& target, std::int64_t generation, const LoginFailure& onError, const juce::String& text)
{
    auto* processor = target();

    if (supersedes (processor, generation))
        return;

    auto& signIn = processor->accountState().signIn;
    signIn.busy = false;
    signIn.message = publicMessage (text, accountMessage::couldNotSignIn);

    if (onError != nullptr)
        onError (signIn.message);

    if (auto* current = target())
        if (auto* active = current->activeAccountEditor(); active != nullptr && active->showsSignInPage())
            active->refreshSignInPage();
}

struct SignedIn
{
    juce::String userName, accessToken, userId;
    juce::StringArray models;
};

void completeSignIn (const AccountProcessor::Reference& target, std::int64_t generation, const AccountEditorPointer& requester,
                     const LoginSuccess& onSuccess, const SignedIn& result)
{
    auto* processor = target();

    if (supersedes (processor, generation))
        return;

    auto& state = processor->accountState();
    state.signIn.busy = false;
    state.signIn.message.clear();

    // Another account's policy and limit must not outlive it.
    if (processor->backgroundToken() != result.accessToken)
    {
        state.processingPolicy = juce::var();
        processor->setRecordingLimitSeconds (signedOutRecordingLimitSeconds);
    }

    processor->setAccountAccess (result.userName, result.accessToken);
    processor->noteServiceConnection (true);
    processor->attachVocalPreviewAccount();
    writeAccessTokenToDisk (result.userName, result.accessToken);

    if (onSuccess != nullptr)
        onSuccess (result.accessToken, result.userId, result.models);

    // The requesting editor is signed in by its page; one opened while the request ran, here.
    if (auto* current = target())
        if (auto* active = current->activeAccountEditor(); active != nullptr && requester.get() != active)
            acceptWorkspaceLogin (*active, result.userName, result.accessToken, result.userId);
}
} // namespace

bool isSignedIn (AccountEditor& editor)
{
    const auto& account = editor.editorSession().account;
    return account.signedIn && account.accessToken.isNotEmpty() && account.accessToken == editor.accountProcessor().accountToken();
}

void requestWorkspaceLogin (AccountEditor& editor, const juce::String& userName, const juce::String& password,
                            LoginSuccess onSuccess, LoginFailure onError)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();
    auto& state = processor.accountState();

    if (state.signIn.busy)
        return;

    state.signIn.busy = true;
    state.signIn.success = false;
    state.signIn.action = "signin";
    state.signIn.message.clear();
    const auto generation = ++state.counters->sessionGeneration;
    const auto target = processor.reference();

    auto fail = [target, generation, onError = std::move (onError)] (const juce::String& text)
    {
        juce::MessageManager::callAsync ([target, generation, onError, text] { failSignIn (target, generation, onError, text); });
    };

    auto succeed = [target, generation, userName, requester = AccountEditorPointer (&editor), onSuccess = std::move (onSuccess), fail]
                   (const juce::String& accessToken, const juce::String& userId, const juce::StringArray& models)
    {
        if (accessToken.isEmpty())
        {
            fail (accountMessage::couldNotSignIn);
            return;
        }

        juce::MessageManager::callAsync ([target, generation, requester, onSuccess, result = SignedIn { userName, accessToken, userId, models }]
        {
            completeSignIn (target, generation, requester, onSuccess, result);
        });
    };

    doLogin (userName, password, std::move (succeed), std::move (fail));
}

void acceptWorkspaceLogin (AccountEditor& editor, const juce::String& userName, const juce::String& accessToken,
                           const juce::String& userId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! validAccessToken (accessToken))
        return;

    editor.keepAccountConnectionsOf (accessToken, userId);
    editor.presentFreshSignIn();

    auto& session = editor.editorSession();
    session.userName = userName;
    session.account = { true, accessToken, userId };

    auto& processor = editor.accountProcessor();
    processor.setAccountAccess (userName, accessToken);
    processor.noteServiceConnection (true);
    processor.attachVocalPreviewAccount();
    writeAccessTokenToDisk (userName, accessToken);

    if (editor.showsSignInPage())
        editor.removeSignInPage();

    editor.loadLoggedInUi();
    editor.updateWorkspaceAccess();
}

bool restoreStoredSession (AccountEditor& editor, const StoredSessionReader& readSaved)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& session = editor.editorSession();
    auto& processor = editor.accountProcessor();
    auto& state = processor.accountState();
    session.account.signedIn = false;

    const auto processorToken = processor.accountToken();

    if (processorToken.isEmpty() && signInPageHoldsOutcome (state.signIn))
    {
        editor.showLoginUi();
        return false;
    }

    auto stored = readSaved != nullptr ? readSaved() : std::nullopt;

    // The processor's account wins over the file.
    if (const auto name = processor.accountName(); processorToken.isNotEmpty() && name.isNotEmpty())
        stored = StoredSession { name, processorToken };

    const auto token = stored.has_value() ? stored->accessToken : juce::String();

    // Another account's policy and limit must not outlive it.
    if (processor.backgroundToken() != token)
    {
        state.processingPolicy = juce::var();
        processor.setRecordingLimitSeconds (signedOutRecordingLimitSeconds);
    }

    // The refresh that confirms the session compares its answer with this token; the account
    // itself is set only once the refresh confirms it.
    processor.setAccessToken (token);

    if (! stored.has_value() || stored->userName.isEmpty() || token.isEmpty())
    {
        editor.showLoginUi();
        return false;
    }

    session.userName = stored->userName;
    session.account.accessToken = token;
    session.account.signedIn = true;

    if (processorToken != token)
    {
        state.signIn.busy = true;
        state.signIn.action = "checking";
        state.signIn.message.clear();
        editor.showLoginUi();
    }

    editor.loadLoggedInUi();
    return true;
}

void doLogout (AccountEditor& editor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& session = editor.editorSession();
    auto& processor = editor.accountProcessor();
    auto& state = processor.accountState();

    editor.closeAccountConnections();
    editor.clearLiveTicketRequest();
    session.accountRefreshQueued = false;
    editor.stopAccountTimer();

    session.account.signedIn = false;
    session.account.accessToken.clear();

    processor.setAccessToken ({});
    state.processingPolicy = juce::var();
    processor.setRecordingLimitSeconds (signedOutRecordingLimitSeconds);

    session.userName.clear();
    state.counters->creditBalance.store (0);
    editor.accountBilling().closeWorkspacePaylink();

    processor.setAccountAccess ({}, {});
    state.refreshInFlight = false;

    resetAccountTransactions (state, {});
    resetMonthlySubscription (state, editor.accountBilling(), {});
    processor.resetJobHistory (session.account, {});
    editor.accountCatalogue().clearModelDisplay();
    resetAccountProfile (state, {});
    resetPrivateVoices (state, {});

    state.signIn.busy = false;
    state.signIn.success = false;
    state.signIn.message.clear();
    ++state.counters->sessionGeneration;
    state.signIn.draft = juce::var();
    state.signIn.action.clear();

    processor.stopStandaloneClip();
    processor.abandonMicrophoneRequest();
    processor.finishStandaloneCapture();

    session.premium = false;
    state.codeRedemption.success = false;
    state.codeRedemption.message.clear();

    editor.updateWorkspaceAccess();
    editor.accountCatalogue().refreshWorkspaceCatalog();
    deleteStoredSession();
    editor.closeWebVoiceBrowserIfVisible();
    editor.showLoginUi();
    editor.updateWorkspaceAccess();
}

void resetAccountTransactions (AccountState& state, const juce::String& key)
{
    auto& cache = state.transactions;

    if (cache.key == key && cache.source == "live")
        return;

    cache.key = key;
    cache.source = "live";
    cache.data = juce::var();
    cache.busy = false;
    cache.preview = false;
    cache.message.clear();
    cache.cursor.clear();
    cache.filter = "payments";
    ++cache.revision;
}

void resetMonthlySubscription (AccountState& state, AccountBilling& billing, const juce::String& key)
{
    auto& cache = state.subscription;
    const auto generation = state.counters->sessionGeneration.load();

    if (cache.key == key && cache.sessionGenerationSeen == generation && cache.value.getDynamicObject() != nullptr)
        return;

    cache.key = key;
    cache.sessionGenerationSeen = generation;
    cache.value = billing.monthlySubscriptionPublic ({}, juce::Time::getCurrentTime());
    cache.busy = false;
    cache.requested = false;
    ++cache.revision;
}

void resetAccountProfile (AccountState& state, const juce::String& key)
{
    auto& cache = state.profile;

    if (cache.key == key)
        return;

    cache.key = key;
    cache.preview = false;
    cache.data = juce::var();
    cache.message.clear();
    cache.savedRequest.clear();
    cache.requested = false;
    cache.busy = false;
    cache.saving = false;
    ++cache.revision;
}

void resetPrivateVoices (AccountState& state, const juce::String& key)
{
    auto& cache = state.privateVoices;

    if (cache.key == key)
        return;

    cache.key = key;
    cache.detail = juce::var();
    cache.list = juce::var();
    cache.message.clear();
    cache.completedRequest.clear();
    cache.busy = false;
    cache.loaded = false;
    ++cache.revision;
}
} // namespace teqo
