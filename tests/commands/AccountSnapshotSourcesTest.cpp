#include "commands/AccountSnapshotSources.h"

#include "tests/account/BillingTestSupport.h"
#include "tests/commands/SnapshotTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace teqo
{
namespace
{
// The state object over the account's own records and requests, against the fake service.
class AccountSnapshotSourcesTest : public ::testing::Test, public test::BillingBench
{
protected:
    AccountSnapshotSourcesTest()
    {
        service.on ("POST", "/user/profile", test::FakeReply::text (R"({"status": "success", "artist_name": "Ada", "photo": "", "audio_recovery": {"enabled": true, "eligible": true}})",
                                                                   200, "application/json"));
        service.on ("GET", "/v1/dirovi-zoda", test::FakeReply::text (R"({"schema_version": 1, "enabled": true})", 200, "application/json"));
        service.on ("GET", "/v1/processing-access", test::FakeReply::json (juce::JSON::parse (R"({"schema_version": 1, "choir": true})")));
        snapshotEditor.accountSource = &sources;
        snapshotEditor.billingSource = &sources;
    }

    ~AccountSnapshotSourcesTest() override { test::settleBackgroundWork(); }

    void signIn (const juce::String& token)
    {
        editor->signIn ("ada", token);
        snapshotEditor.editorAccount = editor->session.account;
    }

    // Snapshots, each followed by the landing of the background loads it started.
    juce::var snapshots (int count)
    {
        juce::var last;

        for (int i = 0; i < count; ++i)
        {
            last = snapshotEditor.snapshot();
            test::settleBackgroundWork();
        }

        return last;
    }

    std::map<std::string, std::size_t> loads() const
    {
        return { { "profile", requestsTo ("POST", "/user/profile") },
                 { "subscription", requestsTo ("POST", "/user/subscriptions") },
                 { "dirovi zoda", requestsTo ("GET", "/v1/dirovi-zoda") },
                 { "processing access", requestsTo ("GET", "/v1/processing-access") } };
    }

    const AccountConnections* linked = nullptr;
    AccountSnapshotSources sources { *editor, billing(), [this] { return linked; } };
    test::FakeSnapshotEditor snapshotEditor { *processor };
};

TEST_F (AccountSnapshotSourcesTest, AnAccountSwitchEmptiesTheOldAccountsRecordsAndLoadsTheNewOnesOnce)
{
    signIn ("token-a");
    const auto first = snapshots (3);
    ASSERT_EQ (first["accountProfile"]["artistName"].toString(), "Ada");
    ASSERT_TRUE ((bool) first["accountProfile"]["loaded"]);

    auto& account = state();
    account.transactions.data = juce::JSON::parse (R"({"items": [{"id": "t-a"}]})");
    account.diroviZoda.message = "A's message";
    const auto before = loads();
    for (const auto& [name, count] : before)
        EXPECT_EQ (count, 1u) << name << " of account A";

    signIn ("token-b");
    snapshotEditor.snapshot();

    // Nothing of A's survives the first snapshot under B, before any of B's replies.
    EXPECT_EQ (account.transactions.key, "token-b");
    EXPECT_TRUE (account.transactions.data.isVoid());
    EXPECT_EQ (account.profile.key, "token-b");
    EXPECT_EQ (account.diroviZoda.owner, "token-b");
    EXPECT_TRUE (account.diroviZoda.message.isEmpty());
    EXPECT_EQ (account.subscription.key, "token-b");

    const auto state = snapshots (20);
    for (const auto& [name, count] : loads())
        EXPECT_EQ (count, before.at (name) + 1) << name << " of account B";

    EXPECT_EQ (state["accountTransactions"]["items"], juce::var()) << "A's transactions under B";
    EXPECT_TRUE ((bool) state["processingAccess"]["choir"]) << "B's own processing access";
    EXPECT_EQ (state["accountProfile"]["artistName"].toString(), "Ada");
}

TEST_F (AccountSnapshotSourcesTest, OfflineNothingIsMarkedRequestedAndTheFirstSnapshotBackOnlineLoads)
{
    processor->noteServiceConnection (false);
    signIn ("token-a");
    snapshots (5);

    for (const auto& [name, count] : loads())
        EXPECT_EQ (count, 0u) << name;
    EXPECT_FALSE (state().profile.requested);
    EXPECT_FALSE (state().subscription.requested);
    EXPECT_EQ (state().diroviZoda.requestedAt, 0.0);

    processor->noteServiceConnection (true);

    const auto online = snapshots (5);

    for (const auto& [name, count] : loads())
        EXPECT_EQ (count, 1u) << name;
    EXPECT_TRUE ((bool) online["processingAccess"]["choir"]);

    // Unreachable again: the access is no longer known.
    processor->noteServiceConnection (false);
    EXPECT_TRUE (snapshotEditor.snapshot()["processingAccess"].isVoid());
}

TEST_F (AccountSnapshotSourcesTest, ThePageSeesTheAccountsRecordsAsCopies)
{
    signIn ("token-a");
    snapshots (2);

    auto& account = state();
    account.codeRedemption = { false, true, "Code redeemed." };
    account.counters->creditBalance.store (250);
    account.processingPolicy = juce::JSON::parse (R"({"schema_version": 1, "max_recording_seconds": 45})");
    account.creditRewards.foldHistory (juce::JSON::parse (R"([{"id": "r1", "kind": "credits", "credits": 5}])"), [] { return juce::String ("n0"); });
    account.creditRewards.foldHistory (juce::JSON::parse (R"([{"id": "r1", "kind": "credits", "credits": 5}, {"id": "r2", "kind": "credits", "credits": 10}])"),
                                       [] { return juce::String ("n1"); });

    const auto object = snapshotEditor.snapshot();

    EXPECT_EQ (juce::JSON::toString (object["redemption"], true), R"({"busy": false, "success": true, "message": "Code redeemed."})");
    EXPECT_EQ ((juce::int64) object["credits"]["balance"], 250);
    EXPECT_EQ (object["credits"]["rewardAddition"]["id"].toString(), "n1");
    EXPECT_EQ ((int) object["processingPolicy"]["max_recording_seconds"], 45);
    EXPECT_EQ ((int) object["maxRecordingSeconds"], 45) << "the limit follows the account's policy";
    EXPECT_EQ ((juce::int64) object["accountLiveSession"], account.counters->sessionGeneration.load());

    ASSERT_TRUE (object["accountProfile"]["audioRecovery"].isObject());
    object["accountProfile"]["audioRecovery"].getDynamicObject()->setProperty ("enabled", false);
    object["processingPolicy"].getDynamicObject()->setProperty ("max_recording_seconds", 1);
    EXPECT_TRUE ((bool) account.profile.data["audioRecovery"]["enabled"]);
    EXPECT_EQ ((int) account.processingPolicy["max_recording_seconds"], 45);
}
} // namespace
} // namespace teqo
