#include "account/SubscriptionState.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::parsedJson;

const juce::Time subscriptionNow = juce::Time::fromISO8601 ("2026-03-01T12:00:00Z");

juce::String publicText (const char* reply)
{
    return juce::JSON::toString (monthlySubscriptionPublic (parsedJson (reply), subscriptionNow), true);
}

struct PublicCase
{
    const char* name;
    const char* reply;
    const char* expected;
};

class MonthlySubscriptionPublic : public ::testing::TestWithParam<PublicCase> {};

TEST_P (MonthlySubscriptionPublic, KeepsOnlyWhatTheReplyProves)
{
    EXPECT_EQ (publicText (GetParam().reply), juce::JSON::toString (parsedJson (GetParam().expected), true));
}

constexpr const char* notLoaded = R"({"loaded": false, "active": false})";

INSTANTIATE_TEST_SUITE_P (
    Replies, MonthlySubscriptionPublic,
    ::testing::Values (
        PublicCase { "flagsCompareEqualToTrue",
                     R"({"status": "success", "subscriptions": [], "trial_eligible": "1", "yearly_switch": {"supported": "yes", "requires_apple_action": 1}})",
                     R"({"loaded": true, "active": false, "trialEligibilityLoaded": false, "trialEligible": true, "yearlySwitchSupported": false, "yearlySwitchRequiresAppleAction": true, "renewalStopPending": false})" },
        PublicCase { "textTrueIsNotTrue", R"({"status": "success", "subscriptions": [], "trial_eligible": "true", "yearly_switch": {"supported": 2}})",
                     R"({"loaded": true, "active": false, "trialEligibilityLoaded": false, "trialEligible": false, "yearlySwitchSupported": false, "yearlySwitchRequiresAppleAction": false, "renewalStopPending": false})" },
        PublicCase { "notSuccess", R"({"status": "failed", "subscriptions": []})", notLoaded },
        PublicCase { "subscriptionsNotAnArray", R"({"status": "success", "subscriptions": {}})", notLoaded },
        PublicCase { "void", "", notLoaded },
        PublicCase { "pastDueStripeRuns",
                     R"({"status": "success", "trial_eligible": false, "subscriptions": [{"access_active": true, "provider": "stripe", "status": "past_due", "access_until": "2026-04-01T00:00:00Z", "auto_renew": true}]})",
                     R"({"loaded": true, "active": true, "trialEligibilityLoaded": true, "trialEligible": false, "yearlySwitchSupported": false, "yearlySwitchRequiresAppleAction": false, "renewalStopPending": false, "provider": "stripe", "accessUntil": "2026-04-01T00:00:00Z", "autoRenew": true})" },
        PublicCase { "periodEndWhenAccessUntilIsNull",
                     R"({"status": "success", "subscriptions": [{"access_active": true, "provider": "apple", "status": "active", "access_until": null, "period_end": "2026-04-01T00:00:00Z"}]})",
                     R"({"loaded": true, "active": true, "trialEligibilityLoaded": false, "trialEligible": false, "yearlySwitchSupported": false, "yearlySwitchRequiresAppleAction": false, "renewalStopPending": false, "provider": "apple", "accessUntil": "2026-04-01T00:00:00Z", "autoRenew": null})" },
        PublicCase { "emptyEndRunsOpenEnded",
                     R"({"status": "success", "subscriptions": [{"access_active": true, "provider": "google", "status": "active", "access_until": "", "auto_renew": false}, {"access_active": true, "provider": "stripe", "status": "active", "access_until": ""}]})",
                     R"({"loaded": true, "active": true, "trialEligibilityLoaded": false, "trialEligible": false, "yearlySwitchSupported": false, "yearlySwitchRequiresAppleAction": false, "renewalStopPending": false, "provider": "google", "accessUntil": "", "autoRenew": false})" },
        PublicCase { "endedStatusAndOtherProviderAreSkipped",
                     R"({"status": "success", "subscriptions": [{"access_active": true, "provider": "stripe", "status": "expired", "access_until": ""}, {"access_active": true, "provider": "paddle", "status": "active", "access_until": ""}, {"access_active": false, "provider": "apple", "status": "active", "access_until": ""}]})",
                     R"({"loaded": true, "active": false, "trialEligibilityLoaded": false, "trialEligible": false, "yearlySwitchSupported": false, "yearlySwitchRequiresAppleAction": false, "renewalStopPending": false})" },
        PublicCase { "numericAccessActiveInvalidates",
                     R"({"status": "success", "trial_eligible": true, "subscriptions": [{"access_active": 1, "provider": "stripe", "status": "active"}]})",
                     R"({"loaded": false, "active": false, "trialEligibilityLoaded": true, "trialEligible": true, "yearlySwitchSupported": false, "yearlySwitchRequiresAppleAction": false, "renewalStopPending": false})" },
        PublicCase { "endThatIsNoDateInvalidates",
                     R"({"status": "success", "subscriptions": [{"access_active": true, "provider": "stripe", "status": "active", "access_until": "next month"}]})",
                     R"({"loaded": false, "active": false, "trialEligibilityLoaded": false, "trialEligible": false, "yearlySwitchSupported": false, "yearlySwitchRequiresAppleAction": false, "renewalStopPending": false})" }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (CurrentMonthlySubscription, EndsTheMillisecondItsAccessEnds)
{
    const auto state = parsedJson (R"({"loaded": true, "active": true, "accessUntil": "2026-03-01T12:00:00.000Z"})");
    const auto until = juce::Time::fromISO8601 ("2026-03-01T12:00:00Z");

    EXPECT_TRUE (currentMonthlySubscription (state, until - juce::RelativeTime::milliseconds (1)));
    EXPECT_FALSE (currentMonthlySubscription (state, until));
    EXPECT_FALSE (currentMonthlySubscription (state, until + juce::RelativeTime::milliseconds (1)));
    EXPECT_TRUE (currentMonthlySubscription (parsedJson (R"({"loaded": true, "active": true, "accessUntil": ""})"), until));
    EXPECT_FALSE (currentMonthlySubscription (parsedJson (R"({"loaded": false, "active": true, "accessUntil": ""})"), until));
}
} // namespace
} // namespace teqo
