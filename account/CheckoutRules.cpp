#include "account/CheckoutRules.h"

#include "account/BillingReplies.h"
#include "account/SubscriptionState.h"

namespace teqo
{
namespace
{
constexpr int longestProduct = 128;

bool isTrueFlag (const juce::var& value)
{
    return value == juce::var (true);
}
} // namespace

bool validCheckoutProduct (const juce::String& product)
{
    return product.startsWith ("price_") && product.length() <= longestProduct
           && product.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

juce::var checkoutProductList (const juce::String& body)
{
    const auto reply = billingReply::json (body, billingReply::productsCap);
    const auto good = reply.getDynamicObject() != nullptr && ! reply.isArray() && billingReply::text (reply["status"]) == "success"
                      && reply["products"].isArray();
    return good ? reply : juce::var();
}

juce::String checkoutProductsBody (const JobHttpReply& reply)
{
    if (reply.status != 200 || reply.body.isEmpty() || reply.body.getSize() > billingReply::productsCap)
        return {};

    return reply.bodyText();
}

juce::String checkoutProductKind (const juce::var& products, const juce::String& product)
{
    if (const auto* list = products["products"].getArray())
        for (const auto& entry : *list)
            if (billingReply::text (entry["id"]) == product)
                return billingReply::text (entry["kind"]);

    return {};
}

juce::String checkoutRefusal (const juce::String& kind, const juce::var& subscription, juce::Time now)
{
    if (! isTrueFlag (subscription["loaded"]))
        return billingMessage::statusUnchecked;

    const auto running = currentMonthlySubscription (subscription, now);

    if (kind == "annual" && (isTrueFlag (subscription["yearlySwitchRequiresAppleAction"]) || (running && ! isTrueFlag (subscription["yearlySwitchSupported"]))))
        return billingMessage::yearlyNeedsStoreAction;

    if (kind == "monthly" && running)
        return billingMessage::monthlyActive;

    return {};
}
} // namespace teqo
