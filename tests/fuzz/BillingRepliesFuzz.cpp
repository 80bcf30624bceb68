// Arbitrary bytes as the body of a billing reply, read by every reader of billing, credits and
// service access under the status the first byte picks: processing access, the Dirovi Zoda status
// and its reward history, subscriptions, transactions, receipts, redemption, the live ticket and
// the product list. What a reader accepts must keep the promises its callers rely on.
#include "account/AccountLinks.h"
#include "account/BillingReplies.h"
#include "account/CheckoutRules.h"
#include "account/CreditTransactions.h"
#include "account/DiroviZodaStatus.h"
#include "account/SubscriptionState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

void checkTransactions (const juce::var& page)
{
    if (page.isVoid())
        return;

    const auto* items = page["items"].getArray();
    require (items != nullptr && items->size() <= 20);
    require (teqo::validTransactionsCursor (page["nextCursor"].toString()));

    for (const auto& item : *items)
    {
        const auto credits = item["credits"];
        require (credits.isInt() || credits.isInt64());
        require ((juce::int64) credits >= -2147483648LL && (juce::int64) credits <= 2147483647LL);
        require (item["category"].toString() == "payment");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static constexpr int statuses[] { 0, 200, 401, 404, 405, 409, 500, 503 };

    teqo::JobHttpReply reply;
    reply.status = size > 0 ? statuses[data[0] % 8] : 200;
    reply.body = juce::MemoryBlock (size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    const auto now = juce::Time (1772366400000);

    const auto access = teqo::processingAccessFromHttpReply (reply);
    require (access["choir"].isBool() && (int) access["schema_version"] == 1);

    const auto body = teqo::diroviZodaReplyBody (reply);
    const auto status = teqo::normaliseDiroviZodaStatus (reply.status, body);
    require (status.isVoid() || reply.status == 200);
    require (teqo::diroviZodaReplyMessage (! status.isVoid(), true, reply.status, body, false).isEmpty() == ! status.isVoid());
    require (teqo::diroviZodaRemaining (status, 0.0, 1000.0) >= 0.0);
    require (teqo::diroviZodaRemaining (teqo::diroviZodaSeasonAsSession (status), 0.0, 0.0) >= 0.0);
    const auto registered = teqo::diroviZodaRegisteredToken (reply);
    require (registered.isEmpty() || teqo::isDiroviZodaDeviceToken (registered));

    teqo::CreditRewardFeedback feedback;
    feedback.foldHistory (body, [] { return juce::String ("id"); });
    feedback.foldHistory (status["reward_history"], [] { return juce::String ("id"); });
    require (feedback.noticeCount() <= 1);
    require (feedback.oldestNotice().isVoid() || (juce::int64) feedback.oldestNotice()["amount"] > 0);

    const auto subscription = teqo::monthlySubscriptionPublic (teqo::subscriptionReplyValue (reply), now);
    require (subscription["loaded"].isBool() && subscription["active"].isBool());
    require (! (bool) subscription["active"] || subscription["provider"].isString());
    teqo::currentMonthlySubscription (subscription, now);
    teqo::checkoutRefusal ("annual", subscription, now);

    const auto transactions = teqo::transactionsReplyValue (reply);
    checkTransactions (teqo::accountTransactionsPublic (transactions));

    teqo::WorkspaceCreditReceipts receipts;
    receipts.watching = true;
    receipts.primed = true;
    receipts.accept (transactions, true, [] { return juce::String ("key"); });
    require (receipts.seenIds.size() <= teqo::WorkspaceCreditReceipts::keptIds);
    require (receipts.receipt.isVoid() || (juce::int64) receipts.receipt["credits"] >= (juce::int64) receipts.receipt["appleCredits"]);

    const auto redemption = teqo::readRedemptionReply (reply, reply.status != 0);
    require (redemption.message.isNotEmpty());

    const auto ticket = teqo::liveTicketFromReply (reply);
    require (ticket.isEmpty() || (ticket.length() == 64 && ticket.containsOnly ("0123456789abcdefABCDEF")));

    const auto products = teqo::checkoutProductList (teqo::checkoutProductsBody (reply));
    require (products.isVoid() || products["products"].isArray());
    teqo::checkoutProductKind (products, "price_a");
    return 0;
}
