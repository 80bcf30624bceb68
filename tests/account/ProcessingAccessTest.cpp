#include "account/ProcessingAccess.h"

#include "tests/account/BillingTestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::FakeReply;

using test::tokenA;
constexpr auto processingAccessPath = "/v1/processing-access";

class ProcessingAccessTest : public ::testing::Test, public test::BillingBench
{
public:
    ProcessingAccessTest()
    {
        editor->signIn ("ada", tokenA);
        service.on ("GET", processingAccessPath, FakeReply::json (juce::JSON::parse (R"({"schema_version": 1, "choir": true})")));
    }

    ProcessingAccessState& access() { return state().processingAccess; }

    void refreshAndSettle (bool force)
    {
        refreshProcessingAccess (*editor, force);
        test::settleBackgroundWork();
    }
};

TEST_F (ProcessingAccessTest, SnapshotsAreSpacedAndAForcedRefreshWaitsForTheOneInFlight)
{
    refreshAndSettle (false);
    ASSERT_EQ (requestsTo ("GET", processingAccessPath), 1u);
    EXPECT_EQ (juce::JSON::toString (access().access, true),
               R"({"schema_version": 1, "choir": true, "processing_quality": {"schema_version": 1, "modes": {}}})");
    EXPECT_EQ (lastRequestTo ("GET", processingAccessPath).header ("Authorization"), "Bearer token-a");

    now += 10000.0;
    refreshAndSettle (false);
    EXPECT_EQ (requestsTo ("GET", processingAccessPath), 1u) << "a snapshot 10 s later asks nothing";

    refreshAndSettle (true);
    EXPECT_EQ (requestsTo ("GET", processingAccessPath), 2u) << "a forced refresh asks again";

    now += 30000.0;
    service.on ("GET", processingAccessPath, FakeReply::json (juce::JSON::parse (R"({"schema_version": 1})")).withDelay (300));
    refreshProcessingAccess (*editor, false);
    refreshProcessingAccess (*editor, true);
    test::settleBackgroundWork();
    EXPECT_EQ (requestsTo ("GET", processingAccessPath), 3u) << "one request in flight at a time";
    EXPECT_FALSE (access().loading);
}

TEST_F (ProcessingAccessTest, GoingOfflineDropsThePolicyAndDisownsTheReply)
{
    service.on ("GET", processingAccessPath, FakeReply::json (juce::JSON::parse (R"({"schema_version": 1, "choir": true})")).withDelay (300));
    refreshProcessingAccess (*editor, true);
    ASSERT_TRUE (access().loading);

    processor->noteServiceConnection (false);
    refreshProcessingAccess (*editor, false);
    EXPECT_TRUE (access().access.isVoid());
    EXPECT_FALSE (access().loading);

    test::settleBackgroundWork();
    EXPECT_TRUE (access().access.isVoid()) << "the disowned reply is not applied";
    EXPECT_EQ (access().requestedAt, 0.0);
}

TEST_F (ProcessingAccessTest, AFailedOrOversizedReplyStoresNoOffers)
{
    for (const auto& reply : { FakeReply::ofSize (32769), FakeReply::json (juce::JSON::parse (R"({"schema_version": 1, "choir": true})"), 503),
                               FakeReply::text ("{not json", 200, "application/json") })
    {
        service.on ("GET", processingAccessPath, reply);
        refreshAndSettle (true);
        EXPECT_EQ (juce::JSON::toString (access().access, true), R"({"schema_version": 1, "choir": false})");
    }

    auto body = std::string (R"({"schema_version": 1, "choir": true, "pad": ")");
    body += std::string (32768 - body.size() - 2, ' ') + "\"}";
    ASSERT_EQ (body.size(), 32768u);
    service.on ("GET", processingAccessPath, FakeReply::text (body, 200, "application/json"));
    refreshAndSettle (true);
    EXPECT_TRUE ((bool) access().access["choir"]) << "exactly 32768 bytes are read";
}

TEST_F (ProcessingAccessTest, AnotherAccountForgetsThePolicyAndIgnoresTheOldReply)
{
    service.on ("GET", processingAccessPath, FakeReply::json (juce::JSON::parse (R"({"schema_version": 1, "choir": true})")).withDelay (300));
    refreshProcessingAccess (*editor, true);

    editor->signIn ("bea", "token-b");
    refreshProcessingAccess (*editor, false);
    EXPECT_TRUE (access().access.isVoid());
    EXPECT_EQ (access().owner, "token-b");

    test::settleBackgroundWork();
    // The two requests run on their own threads, so they may arrive in either order.
    juce::StringArray tokens;
    for (const auto& request : service.requests())
        if (request.method == "GET" && request.path == processingAccessPath)
            tokens.add (request.header ("Authorization"));
    tokens.sort (false);
    EXPECT_EQ (tokens, juce::StringArray ({ "Bearer token-a", "Bearer token-b" }));

    editor->session.account.signedIn = false;
    refreshProcessingAccess (*editor, true);
    EXPECT_TRUE (access().access.isVoid());
    EXPECT_EQ (access().owner, "");
}
} // namespace
} // namespace teqo
