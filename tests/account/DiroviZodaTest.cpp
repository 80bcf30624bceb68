#include "account/DiroviZoda.h"

#include "account/DiroviZodaStatus.h"
#include "tests/account/BillingTestSupport.h"
#include "tests/support/LockHoldingProcess.h"
#include "tests/support/PrivateFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;

using test::tokenA;
constexpr auto rewardId = "9b2f6c1e-3d4a-4b5c-8d6e-7f8091a2b3c4";
constexpr auto statusPath = "/v1/dirovi-zoda";
constexpr auto devicePath = "/v1/dirovi-zoda/device";
constexpr auto activatePath = "/v1/dirovi-zoda/activate";

const std::string savedToken (64, 'c');
const std::string issuedToken (64, 'e');

FakeReply status (const juce::String& extra = {})
{
    return FakeReply::text ((R"({"schema_version": 1, "enabled": true)" + extra + "}").toStdString(), 200, "application/json");
}

FakeReply errorReply (int code)
{
    return FakeReply::json (juce::JSON::parse (R"({"code": "reward_unavailable"})"), code);
}

class DiroviZodaTest : public ::testing::Test, public test::BillingBench
{
public:
    DiroviZodaTest()
    {
        editor->signIn ("ada", tokenA);
        state().diroviZoda.deviceLockWaitMs = 300;
        service.on ("GET", statusPath, status());
        service.on ("POST", devicePath, FakeReply::json (juce::JSON::parse (R"({"device_token": ")" + issuedToken + R"("})")));
        service.on ("POST", activatePath, status (R"(, "active_session": {"expires_at": "2026-03-01T13:00:00Z"})"));
    }

    DiroviZodaState& diroviZoda() { return state().diroviZoda; }
    juce::File tokenFile() const { return diroviZodaCredentialFile ("ada"); }

    void request (const juce::String& reward = {}, bool force = false, bool enroll = false)
    {
        requestDiroviZoda (*editor, reward, force, enroll);
        test::settleBackgroundWork();
    }

    void writeTokenFile (const std::string& content)
    {
        ASSERT_TRUE (tokenFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (tokenFile().replaceWithData (content.data(), content.size()));
    }

    // Loads a status, so that an activation may start.
    void loadStatus()
    {
        request();
        ASSERT_TRUE (diroviZoda().status.isObject());
    }

    std::string deviceHeaderOf (const std::string& path) const
    {
        for (const auto& r : service.requests())
            if (r.path == path)
                return r.header ("X-Teqo-Device-Token");
        return "<none>";
    }
};

TEST_F (DiroviZodaTest, ASavedTokenIsSentAsWrittenOrReplacedByARegisteredOne)
{
    const struct
    {
        const char* name;
        std::string file;
        std::string sent;
        std::size_t registrations;
    } cases[] = {
        { "with a line end", savedToken + "\n", savedToken, 0 },
        { "63 characters", std::string (63, 'c'), issuedToken, 1 },
        { "upper case", std::string (64, 'C'), issuedToken, 1 },
    };

    loadStatus();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto registrationsBefore = requestsTo ("POST", devicePath);
        const auto activationsBefore = requestsTo ("POST", activatePath);
        writeTokenFile (c.file);

        request (rewardId);

        EXPECT_EQ (requestsTo ("POST", devicePath) - registrationsBefore, c.registrations);
        ASSERT_EQ (requestsTo ("POST", activatePath) - activationsBefore, 1u);
        const auto activation = lastRequestTo ("POST", activatePath);
        EXPECT_EQ (activation.header ("X-Teqo-Device-Token"), c.sent);
        EXPECT_EQ (activation.json()["device_token"].toString().toStdString(), c.sent);
        EXPECT_EQ (activation.json()["reward_id"].toString(), rewardId);
        EXPECT_FALSE (diroviZoda().activationPending);
        EXPECT_EQ (diroviZoda().message, "");
    }

    EXPECT_EQ (deviceHeaderOf (devicePath), "") << "the registration itself carries no device token";
}

TEST_F (DiroviZodaTest, ARegisteredTokenIsTheUsersOnlyUnderAnyUmask)
{
    const test::ScopedUmask mask (022);
    loadStatus();
    request (rewardId);

    ASSERT_TRUE (tokenFile().existsAsFile());
    EXPECT_EQ (tokenFile().loadFileAsString().toStdString(), issuedToken);
    EXPECT_EQ (test::fileMode (tokenFile()), 0600);
    EXPECT_EQ (test::fileMode (tokenFile().getParentDirectory()), 0700);
}

TEST_F (DiroviZodaTest, ALockHeldElsewhereSavesNoDeviceAndSendsNoActivation)
{
    loadStatus();
    test::LockHoldingProcess holder (diroviZodaLockName (tokenFile()), 20000);
    ASSERT_TRUE (holder.waitUntilHeld());

    request (rewardId);

    EXPECT_EQ (diroviZoda().message, diroviZodaMessage::deviceNotSaved);
    EXPECT_FALSE (diroviZoda().activationPending);
    EXPECT_FALSE (diroviZoda().busy);
    EXPECT_EQ (requestsTo ("POST", devicePath), 0u);
    EXPECT_EQ (requestsTo ("POST", activatePath), 0u);
}

TEST_F (DiroviZodaTest, ARefusedActivationIsSettledAndALostOneIsNot)
{
    writeTokenFile (savedToken);
    loadStatus();

    service.on ("POST", activatePath, errorReply (409));
    request (rewardId);
    EXPECT_FALSE (diroviZoda().activationPending);
    EXPECT_EQ (diroviZoda().message, diroviZodaMessage::unableToComplete);

    service.on ("POST", activatePath, errorReply (503));
    request (rewardId);
    EXPECT_TRUE (diroviZoda().activationPending) << "the outcome is learned from the next status";
    EXPECT_EQ (diroviZoda().message, diroviZodaMessage::unableToComplete);

    request();
    EXPECT_FALSE (diroviZoda().activationPending);
}

TEST_F (DiroviZodaTest, AnActionTakesOverAQuietRefreshAndAForcedRefreshWaitsItsTurn)
{
    writeTokenFile (savedToken);
    loadStatus();

    service.on ("GET", statusPath, status (R"(, "balance": 1)").withDelay (400));
    requestDiroviZoda (*editor, {}, false, false);
    ASSERT_TRUE (diroviZoda().busy);
    ASSERT_TRUE (diroviZoda().quiet);

    requestDiroviZoda (*editor, {}, false, false);
    requestDiroviZoda (*editor, rewardId, false, false);
    EXPECT_FALSE (diroviZoda().quiet) << "the activation took over";
    test::settleBackgroundWork();

    EXPECT_EQ (requestsTo ("POST", activatePath), 1u);
    EXPECT_TRUE (diroviZoda().status["active_session"].isObject()) << "the quiet refresh's late reply was ignored";

    // A forced plain refresh while busy runs once afterwards.
    const auto before = requestsTo ("GET", statusPath);
    requestDiroviZoda (*editor, {}, false, false);
    requestDiroviZoda (*editor, {}, true, false);
    requestDiroviZoda (*editor, {}, true, false);
    test::settleBackgroundWork();
    EXPECT_EQ (requestsTo ("GET", statusPath) - before, 2u);
}

TEST_F (DiroviZodaTest, RewardsAfterTheFirstHistoryBecomeOneNotice)
{
    const auto history = [] (std::initializer_list<const char*> ids)
    {
        juce::StringArray entries;
        for (const auto* id : ids)
            entries.add (R"({"id": ")" + juce::String (id) + R"(", "kind": "credits", "credits": 10})");
        return status (R"(, "reward_history": [)" + entries.joinIntoString (",") + "]");
    };

    service.on ("GET", statusPath, history ({ "11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222", "33333333-3333-4333-8333-333333333333" }));
    request();
    EXPECT_EQ (state().creditRewards.noticeCount(), 0);

    service.on ("GET", statusPath, FakeReply::text (R"({"schema_version": 1, "reward_history": [{"id": "11111111-1111-4111-8111-111111111111", "kind": "credits", "credits": 10}, {"id": "44444444-4444-4444-8444-444444444444", "kind": "credits", "credits": 50}, {"id": "55555555-5555-4555-8555-555555555555", "kind": "session", "credits": 70}]})",
                                                    200, "application/json"));
    request();
    ASSERT_EQ (state().creditRewards.noticeCount(), 1);
    EXPECT_EQ ((int) state().creditRewards.oldestNotice()["amount"], 50);
}

TEST_F (DiroviZodaTest, TheStatusBalanceNeverOverwritesABalanceChangedMeanwhile)
{
    auto& balance = state().counters->creditBalance;
    balance.store (100);
    service.on ("GET", statusPath, status (R"(, "balance": -3)"));
    request();
    EXPECT_EQ (balance.load(), 0u) << "a negative balance counts as 0";

    service.on ("GET", statusPath, status (R"(, "balance": 70)").withDelay (300));
    requestDiroviZoda (*editor, {}, false, false);
    balance.store (90);
    test::settleBackgroundWork();
    EXPECT_EQ (balance.load(), 90u);

    service.on ("GET", statusPath, status (R"(, "balance": 12.5)"));
    request();
    EXPECT_EQ (balance.load(), 90u) << "only a JSON integer is a balance";
}

TEST_F (DiroviZodaTest, TheGateAndAnAccountChange)
{
    processor->noteServiceConnection (false);
    request();
    EXPECT_EQ (requestsTo ("GET", statusPath), 0u);

    processor->noteServiceConnection (true);
    request (rewardId);
    EXPECT_EQ (requestsTo ("POST", activatePath), 0u) << "an activation needs a loaded status";

    loadStatus();
    request ("00000000-0000-0000-0000-000000000000");
    EXPECT_EQ (requestsTo ("POST", activatePath), 0u);

    resetDiroviZodaAccount (state(), "token-b");
    EXPECT_TRUE (diroviZoda().status.isVoid());
    EXPECT_EQ (diroviZoda().requestedAt, 0.0);
}
} // namespace
} // namespace teqo
