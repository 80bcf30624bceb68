#include "account/MonthlySubscription.h"

#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"
#include "account/BillingReplies.h"
#include "account/BillingRequests.h"
#include "account/SubscriptionState.h"

#include <juce_events/juce_events.h>

namespace teqo
{
namespace
{
constexpr const char* subscriptionsPath = "/user/subscriptions";
constexpr int subscriptionsConnectTimeoutMs = 35000;

struct Load
{
    AccountProcessor::Reference processor;
    juce::String token;
    std::int64_t session = 0;
    std::int64_t generation = 0;
};

void applySubscription (const Load& load, const juce::var& subscription)
{
    auto* processor = load.processor();

    if (processor == nullptr || processor->backgroundToken() != load.token)
        return;

    auto& state = processor->accountState();
    auto& cache = state.subscription;

    if (state.counters->sessionGeneration.load() != load.session || cache.key != load.token || cache.revision != load.generation)
        return;

    cache.busy = false;
    cache.value = subscription;

    if (auto* editor = processor->activeAccountEditor())
        editor->publishWorkspacePage();
}
} // namespace

void requestMonthlySubscription (AccountEditor& editor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& processor = editor.accountProcessor();

    if (! isSignedIn (editor) || ! processor.serviceAvailable())
        return;

    const auto token = editor.editorSession().account.accessToken;
    auto& state = processor.accountState();
    resetMonthlySubscription (state, editor.accountBilling(), token);
    auto& cache = state.subscription;

    if (cache.busy)
        return;

    cache.busy = true;
    cache.requested = true;

    Load load { processor.reference(), token, state.counters->sessionGeneration.load(), ++cache.revision };
    auto request = billingRequest::json (subscriptionsPath, billingRequest::tokenBody (token), billingReply::subscriptionCap)
                       .withConnectTimeout (subscriptionsConnectTimeoutMs);

    launchBackgroundTask ([load, request = std::move (request)]
    {
        ServiceFailure failure {};
        const auto reply = billingRequest::sendWithToken (request, load.token, failure);
        const auto subscription = monthlySubscriptionPublic (subscriptionReplyValue (reply), juce::Time::getCurrentTime());
        juce::MessageManager::callAsync ([load, subscription] { applySubscription (load, subscription); });
    });
}
} // namespace teqo
