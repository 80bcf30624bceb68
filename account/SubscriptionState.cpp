#include "account/SubscriptionState.h"

#include "account/BillingReplies.h"

namespace teqo
{
namespace
{
constexpr int longestEndText = 64;

// The service's flags count as the framework's comparison with true counts them: the boolean
// true, the number 1 and the text "1". The comparison is made in this direction only; the
// other would take "true" and 2 as well.
bool isTrueFlag (const juce::var& value)
{
    return value == juce::var (true);
}

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr && ! value.isArray();
}

bool isExcludedStatus (const juce::String& status)
{
    for (const auto* ended : { "revoked", "expired", "ended", "replaced", "incomplete_expired" })
        if (status == ended)
            return true;

    return false;
}

bool isKnownProvider (const juce::String& provider)
{
    return provider == "apple" || provider == "google" || provider == "stripe";
}
} // namespace

juce::var monthlySubscriptionPublic (const juce::var& reply, juce::Time now)
{
    auto result = juce::var (new juce::DynamicObject());
    auto& object = *result.getDynamicObject();
    const auto* subscriptions = reply["subscriptions"].getArray();
    const auto accepted = isJsonObject (reply) && reply["status"].isString() && reply["status"].toString() == "success"
                          && subscriptions != nullptr;

    object.setProperty ("loaded", accepted);
    object.setProperty ("active", false);

    if (! accepted)
        return result;

    const auto& trial = reply["trial_eligible"];
    const auto& yearly = reply["yearly_switch"];
    object.setProperty ("trialEligibilityLoaded", trial.isBool());
    object.setProperty ("trialEligible", isTrueFlag (trial));
    object.setProperty ("yearlySwitchSupported", isTrueFlag (yearly["supported"]));
    object.setProperty ("yearlySwitchRequiresAppleAction", isTrueFlag (yearly["requires_apple_action"]));
    object.setProperty ("renewalStopPending", isTrueFlag (yearly["renewal_stop_pending"]));

    for (const auto& entry : *subscriptions)
    {
        const auto& accessActive = entry["access_active"];
        const auto& provider = entry["provider"];
        const auto& status = entry["status"];

        if (! isJsonObject (entry) || ! accessActive.isBool() || ! provider.isString() || ! status.isString())
        {
            object.setProperty ("loaded", false);
            return result;
        }

        if (! (bool) accessActive || ! isKnownProvider (provider.toString()) || isExcludedStatus (status.toString()))
            continue;

        const auto& accessUntil = entry["access_until"];
        const auto end = accessUntil.isString() ? accessUntil.toString() : billingReply::text (entry["period_end"]);
        auto running = end.isEmpty();

        if (! running)
        {
            const auto moment = juce::Time::fromISO8601 (end).toMilliseconds();

            if (moment <= 0 || end.length() > longestEndText)
            {
                object.setProperty ("loaded", false);
                return result;
            }

            running = now.toMilliseconds() < moment;
        }

        if (! running)
            continue;

        const auto& autoRenew = entry["auto_renew"];
        object.setProperty ("active", true);
        object.setProperty ("provider", provider.toString());
        object.setProperty ("accessUntil", end);
        object.setProperty ("autoRenew", autoRenew.isBool() ? autoRenew : juce::var());
        return result;
    }

    return result;
}

bool currentMonthlySubscription (const juce::var& state, juce::Time now)
{
    if (! isTrueFlag (state["loaded"]) || ! isTrueFlag (state["active"]))
        return false;

    const auto until = billingReply::text (state["accessUntil"]);
    return until.isEmpty() || now.toMilliseconds() < juce::Time::fromISO8601 (until).toMilliseconds();
}

juce::var subscriptionReplyValue (const JobHttpReply& reply)
{
    return reply.status == 200 ? billingReply::json (reply.body, billingReply::subscriptionCap) : juce::var();
}
} // namespace teqo
