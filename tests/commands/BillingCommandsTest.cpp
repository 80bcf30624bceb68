#include "commands/BillingCommands.h"

#include "commands/WorkspaceCommands.h"
#include "service/ServiceConfig.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo::test
{
namespace
{
class BillingCommands : public ::testing::Test
{
protected:
    juce::var send (const juce::String& action, const std::string& keys = {})
    {
        auto command = value (R"({"version": 1)" + (keys.empty() ? "" : ", " + keys) + "}");
        command.getDynamicObject()->setProperty ("action", action);
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
        return command;
    }

    const ScopedServiceEnvironment environment { "https://api.teqo.test", "https://teqo.test", "" };
    FakeCommandEditor editor;
    RecordingBillingCommands& billing = editor.billingFake;
};

struct BillingRouteCase
{
    const char* name;
    const char* action;
    std::string keys;
    std::vector<const char*> calls;
    bool publishes;
};

void PrintTo (const BillingRouteCase& c, std::ostream* out)
{
    *out << c.name;
}

class BillingCommandRoutes : public BillingCommands, public ::testing::WithParamInterface<BillingRouteCase> {};

TEST_P (BillingCommandRoutes, PassTheirPayloadOn)
{
    const auto& c = GetParam();
    send (c.action, c.keys);

    EXPECT_EQ (billing.calls, juce::StringArray (c.calls.data(), (int) c.calls.size()));
    EXPECT_EQ (editor.forcedPublishes(), c.publishes ? 1 : 0);
    EXPECT_EQ ((int) editor.publishes.size(), editor.forcedPublishes());
}

INSTANTIATE_TEST_SUITE_P (
    Actions, BillingCommandRoutes,
    ::testing::Values (
        BillingRouteCase { "creditFeedbackSeen", "creditFeedbackSeen", R"("id": "reward-2")", { "acknowledgeCreditFeedback reward-2" }, false },
        BillingRouteCase { "creditsWithoutTrial", "billing", R"("destination": "credits", "plan": "price_123")",
                    { "openWorkspacePaylink price_123 false true" }, true },
        BillingRouteCase { "creditsWithTrial", "billing", R"("destination": "credits", "plan": "subscription", "startTrial": true)",
                    { "openWorkspacePaylink subscription true true" }, true },
        BillingRouteCase { "subscriptionNeverAsksForATrial", "billing", R"("destination": "subscription", "plan": "price_1", "startTrial": true)",
                    { "openWorkspacePaylink subscription false true" }, true },
        BillingRouteCase { "unknownDestination", "billing", R"("destination": "plans")", {}, true },
        BillingRouteCase { "closeBilling", "closeBilling", {}, { "closeWorkspacePaylink" }, false },
        BillingRouteCase { "watchOn", "watchCreditReceipts", R"("enabled": true)", { "watchCreditReceipts true" }, true },
        BillingRouteCase { "watchOff", "watchCreditReceipts", R"("enabled": false)", { "watchCreditReceipts false" }, true },
        BillingRouteCase { "watchWithText", "watchCreditReceipts", R"("enabled": "true")", {}, true },
        BillingRouteCase { "watchWithNumber", "watchCreditReceipts", R"("enabled": 1)", {}, true },
        BillingRouteCase { "transactionsWithNoKeys", "accountTransactions", {}, { "requestAccountTransactions payments [] false" }, true },
        BillingRouteCase { "transactionsWithKeys", "accountTransactions", R"("filter": "refunds", "cursor": "c_2", "refresh": 1)",
                    { "requestAccountTransactions refunds [c_2] true" }, true },
        BillingRouteCase { "redeemCode", "redeemCode", R"("code": " ABC-1 ")", { "redeemWorkspaceCode  ABC-1 " }, true },
        BillingRouteCase { "refreshDiroviZoda", "refreshDiroviZoda", R"("rewardId": "x")", { "requestDiroviZoda [] false false" }, true },
        BillingRouteCase { "enrollDiroviZoda", "enrollDiroviZoda", {}, { "requestDiroviZoda [] false true" }, true },
        BillingRouteCase { "activateAllZeros", "activateDiroviZoda", R"("rewardId": "00000000-0000-0000-0000-000000000000")",
                    { "requestDiroviZoda [00000000-0000-0000-0000-000000000000] false false" }, true },
        BillingRouteCase { "activateWithoutReward", "activateDiroviZoda", {}, { "requestDiroviZoda [] false false" }, true },
        BillingRouteCase { "privateVoiceRead", "privateVoiceRead", R"("model_id": 4)", { "requestPrivateVoices false" }, true },
        BillingRouteCase { "privateVoiceChange", "privateVoiceChange", R"("model_id": 4, "change": {"action": "rename"})",
                    { "requestPrivateVoices true" }, true }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (BillingCommands, PrivateVoicesGetTheWholeCommand)
{
    const auto command = send ("privateVoiceChange", R"("model_id": 4, "change": {"action": "share", "request_id": "r"}, "user_password": "pw")");

    ASSERT_EQ (billing.commands.size(), 1u);
    EXPECT_EQ (billing.commands[0].getDynamicObject(), command.getDynamicObject());
}

TEST_F (BillingCommands, TheMicrophonePackOpensOnTheServicesWebSite)
{
    send ("billing", R"("destination": "mics")");
    EXPECT_EQ (editor.linksFake.calls, juce::StringArray ("openWorkspaceUrl https://teqo.test/#microphone-pack"));
    EXPECT_EQ (editor.forcedPublishes(), 1);
}

TEST_F (BillingCommands, OfflineNothingOpensButThePageGetsAFreshState)
{
    editor.processor.available = false;

    for (const auto* destination : { "credits", "subscription", "mics" })
        send ("billing", R"("destination": ")" + std::string (destination) + "\"");

    EXPECT_TRUE (billing.calls.isEmpty());
    EXPECT_TRUE (editor.linksFake.calls.isEmpty());
    EXPECT_EQ (editor.forcedPublishes(), 3);
}

TEST_F (BillingCommands, FocusPassesTheNativeForegroundState)
{
    billing.foreground = false;
    send ("billingFocus", R"("focused": true)");
    billing.foreground = true;
    send ("billingFocus");

    EXPECT_EQ (billing.calls, juce::StringArray ({ "updateWorkspaceCheckoutFocus false", "updateWorkspaceCheckoutFocus true" }));
    EXPECT_EQ (editor.forcedPublishes(), 2);
}

struct BillingLayoutCase
{
    const char* top;
    int inset;
};

TEST_F (BillingCommands, LayoutTakesAJsonNumberFrom40To512RoundedUpAndLaysOutOnlyWhenItChanged)
{
    const BillingLayoutCase cases[] = {
        { "40", 40 },   { "512", 512 },     { "39.9", 512 }, { "512.1", 512 }, { "100.01", 101 }, { "101", 101 },
        { "\"200\"", 101 }, { "true", 101 }, { "null", 101 }, { "41.2", 42 },
    };
    int layouts = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.top);
        const auto before = billing.topInset;
        send ("billingLayout", R"("top": )" + std::string (c.top));

        EXPECT_EQ (billing.topInset, c.inset);
        layouts += before != c.inset ? 1 : 0;
        EXPECT_EQ (billing.calls.size(), layouts);
    }

    EXPECT_TRUE (editor.publishes.empty());
}

TEST_F (BillingCommands, LayoutAndCloseActOnlyOnTheShowingSubscriptionPage)
{
    billing.subscriptionShowing = false;
    send ("billingLayout", R"("top": 200)");
    send ("closeBilling");

    EXPECT_EQ (billing.topInset, 116);
    EXPECT_TRUE (billing.calls.isEmpty());
    EXPECT_TRUE (editor.publishes.empty());
}

TEST_F (BillingCommands, NeedTheSignInAndTheVersion)
{
    auto command = value (R"({"action": "redeemCode", "code": "A"})");
    handleWorkspaceCommand (editor, command, workspaceCommandTable());

    editor.isSignedIn = false;
    send ("redeemCode", R"("code": "A")");

    EXPECT_TRUE (billing.calls.isEmpty());
    EXPECT_TRUE (editor.publishes.empty());
}
} // namespace
} // namespace teqo::test
