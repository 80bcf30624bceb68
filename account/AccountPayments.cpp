#include "account/AccountPayments.h"

#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"
#include "account/BillingReplies.h"
#include "account/BillingRequests.h"
#include "account/CreditTransactions.h"

#include <juce_events/juce_events.h>

namespace teqo
{
namespace
{
constexpr const char* transactionsPath = "/user/transactions";

juce::String historyMessage (int status)
{
    if (status == 404 || status == 405)
        return accountPaymentsMessage::notAvailable;

    if (status == 401)
        return accountPaymentsMessage::signInAgain;

    return accountPaymentsMessage::couldNotLoad;
}

void applyHistory (const AccountProcessor::Reference& target, const juce::String& token, std::int64_t generation, int status,
                   const juce::var& page)
{
    auto* processor = target();

    if (processor == nullptr || processor->backgroundToken() != token)
        return;

    auto& cache = processor->accountState().transactions;

    if (cache.key != token || cache.revision != generation)
        return;

    cache.busy = false;

    if (page.getDynamicObject() != nullptr)
    {
        cache.data = page;
        cache.message.clear();
    }
    else
    {
        cache.message = historyMessage (status);
    }

    if (auto* editor = processor->activeAccountEditor())
        editor->publishWorkspacePage();
}
} // namespace

void requestAccountPaymentsPage (const juce::var& body, std::function<void (int, const juce::var&)> callback)
{
    const auto token = billingReply::text (body["access_token"]);
    auto request = billingRequest::json (transactionsPath, body, billingReply::transactionsCap);

    launchBackgroundTask ([request = std::move (request), token, callback = std::move (callback)]
    {
        ServiceFailure failure {};
        const auto reply = billingRequest::sendWithToken (request, token, failure);
        callback (reply.status, transactionsReplyValue (reply));
    });
}

void requestAccountTransactions (AccountEditor& editor, const juce::String& filter, const juce::String& cursor, bool refresh)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (filter != "payments" || ! validTransactionsCursor (cursor))
        return;

    auto& processor = editor.accountProcessor();

    if (! isSignedIn (editor) || ! processor.serviceAvailable())
        return;

    const auto token = editor.editorSession().account.accessToken;
    auto& state = processor.accountState();
    resetAccountTransactions (state, token);
    auto& cache = state.transactions;

    if (filter != cache.filter || cursor != cache.cursor)
        cache.data = juce::var();
    else if (cache.busy || (! refresh && cache.data.getDynamicObject() != nullptr))
        return;

    cache.filter = filter;
    cache.cursor = cursor;
    cache.message.clear();
    cache.busy = true;
    cache.preview = false;
    const auto generation = ++cache.revision;

    auto body = billingRequest::tokenBody (token);
    body.getDynamicObject()->setProperty ("filter", filter);

    if (cursor.isNotEmpty())
        body.getDynamicObject()->setProperty ("cursor", cursor);

    requestAccountPaymentsPage (body, [target = processor.reference(), token, generation] (int status, const juce::var& reply)
    {
        const auto page = status == 200 ? accountTransactionsPublic (reply) : juce::var();
        juce::MessageManager::callAsync ([target, token, generation, status, page] { applyHistory (target, token, generation, status, page); });
    });

    editor.publishWorkspacePage();
}
} // namespace teqo
