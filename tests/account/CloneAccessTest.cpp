#include "tests/account/CloneTestSupport.h"

namespace teqo
{
namespace
{
using test::FakeReply;

constexpr auto cloneAccessPath = "/v1/clone/access";

class CloneAccessTest : public ::testing::Test, public test::CloneBench
{
};

TEST_F (CloneAccessTest, OfTwoRefreshesOnlyTheSecondReplyApplies)
{
    auto answered = std::make_shared<std::atomic<int>> (0);
    service.on ("POST", cloneAccessPath, [answered] (const test::RecordedRequest&)
    {
        // The first request is answered last, and would grant access.
        if (answered->fetch_add (1) == 0)
            return FakeReply::json (test::cloneAccessReply()).withDelay (400);

        return FakeReply::json (juce::JSON::parse (R"({"entitled": false})"));
    });

    refreshCloneAccess (*editor);
    ASSERT_TRUE (service.waitForRequests (1));
    refreshCloneAccess (*editor);
    EXPECT_TRUE (cloneAccessOf (store()).loading);
    test::settleBackgroundWork();

    ASSERT_EQ (requestsTo ("POST", cloneAccessPath), 2u);
    EXPECT_EQ (service.lastRequest().json()["access_token"].toString(), "token-a") << "the token travels in the body";
    const auto access = cloneAccessOf (store());
    EXPECT_FALSE (access.granted);
    EXPECT_FALSE (access.loading);
    EXPECT_EQ (access.account, "token-a");
}

TEST_F (CloneAccessTest, AnAccountChangeDropsTheOldReplyAndResetsTheReferenceFields)
{
    service.on ("POST", cloneAccessPath, FakeReply::json (test::cloneAccessReply()).withDelay (300));
    refreshCloneAccess (*editor);

    {
        const juce::ScopedLock held (store().lock);
        store().stagedReference = juce::JSON::parse (R"({"id": "x"})");
        store().intakeBusy = true;
        store().intakeMessage = "old";
    }
    const auto generation = store().intakeGeneration;

    signIn ("token-b");
    service.on ("POST", cloneAccessPath, FakeReply::json (juce::JSON::parse (R"({"entitled": false})")).withDelay (600));
    refreshCloneAccess (*editor);

    EXPECT_TRUE (store().stagedReference.isVoid());
    EXPECT_FALSE (store().intakeBusy);
    EXPECT_TRUE (store().intakeMessage.isEmpty());
    EXPECT_GT (store().intakeGeneration, generation);

    test::settleBackgroundWork();
    EXPECT_FALSE (store().access.entitled) << "the reply for token-a is not applied";
    EXPECT_EQ (store().accessOwner, "token-b");
}

struct CloneRateCase
{
    const char* name;
    const char* stacks;   // the reply's extra members
    const char* group;    // the workspace's group part
    int expectedCps;
};

void PrintTo (const CloneRateCase& c, std::ostream* os) { *os << c.name; }

class CloneAccessRate : public ::testing::TestWithParam<CloneRateCase>, public test::CloneBench
{
};

TEST_P (CloneAccessRate, PricesTheCurrentCloneRecipe)
{
    const auto& c = GetParam();
    processor->cps = 7;
    processor->workspace.setClone (juce::JSON::parse (R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "Me", "duration": 7.5})"));
    processor->workspace.setGroup (juce::JSON::parse (c.group));
    service.on ("POST", cloneAccessPath, FakeReply::json (test::cloneAccessReply (20, 20, c.stacks)));

    refreshCloneAccess (*editor);
    test::settleBackgroundWork();

    EXPECT_TRUE (store().access.entitled);
    EXPECT_EQ (processor->cps, c.expectedCps);
    EXPECT_GE (editor->publishes, 1);
}

constexpr auto doubles4 = R"({"mode": "doubles", "count": 4, "takes_per_singer": 1, "seed": 1, "timing_ms": 20, "pitch_cents": 5, "breath_reduction_db": 0, "deess_db": 0, "performance_version": 2, "rate_revision": 7})";

INSTANTIATE_TEST_SUITE_P (
    Cases, CloneAccessRate,
    ::testing::Values (CloneRateCase { "plainClone", "", "null", 20 },
                       CloneRateCase { "doublesWithQuote", R"(, "stack_version": 1, "stacks": {"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})", doubles4, 85 },
                       CloneRateCase { "doublesQuoteMissing", R"(, "stack_version": 1, "stacks": {})", doubles4, 7 },
                       CloneRateCase { "doublesStackVersion2", R"(, "stack_version": 2, "stacks": {"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})", doubles4, 7 }),
    [] (const auto& named) { return std::string (named.param.name); });

TEST_F (CloneAccessTest, AReplyOver8192BytesIsNoReply)
{
    for (const auto& [size, entitled] : { std::pair<int, bool> { 8192, true }, std::pair<int, bool> { 8193, false } })
    {
        // A valid grant padded with spaces to the size.
        auto body = juce::JSON::toString (test::cloneAccessReply(), true);
        body += juce::String::repeatedString (" ", size - body.getNumBytesAsUTF8());
        service.on ("POST", cloneAccessPath, FakeReply::text (body.toStdString(), 200, "application/json"));

        refreshCloneAccess (*editor);
        test::settleBackgroundWork();
        EXPECT_EQ (store().access.entitled, entitled) << size;
    }
}

TEST_F (CloneAccessTest, NothingIsAskedUnlessTheEditorServesTheProcessorsAccount)
{
    editor->session.account.accessToken = "token-other";
    refreshCloneAccess (*editor);
    test::settleBackgroundWork();
    EXPECT_EQ (requestsTo ("POST", cloneAccessPath), 0u);
}
} // namespace
} // namespace teqo
