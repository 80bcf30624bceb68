#include "account/AccountLinks.h"
#include "account/CheckoutRules.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
struct UrlCase
{
    const char* name;
    juce::String url;
    bool allowed;
};

class AnnouncementUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P (AnnouncementUrls, OnlyHttpsLinksOnTheWebHost)
{
    EXPECT_EQ (allowedAnnouncementUrl (GetParam().url, "teqo.test"), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P (
    Links, AnnouncementUrls,
    ::testing::Values (UrlCase { "hostOnly", "https://teqo.test", true },
                       UrlCase { "upperCaseHostWithPath", "https://TEQO.TEST/news/1", true },
                       UrlCase { "wwwWithQuery", "https://www.teqo.test?x=1", true },
                       UrlCase { "fragment", "https://teqo.test#top", true },
                       UrlCase { "plainHttp", "http://teqo.test/", false },
                       UrlCase { "upperCaseScheme", "HTTPS://teqo.test/", false },
                       UrlCase { "port", "https://teqo.test:8443/", false },
                       UrlCase { "userInformation", "https://user@teqo.test/", false },
                       UrlCase { "otherSubdomain", "https://shop.teqo.test/", false },
                       UrlCase { "lookalike", "https://teqo.test.evil/", false },
                       UrlCase { "longest", "https://teqo.test/" + juce::String::repeatedString ("a", 2048 - 18), true },
                       UrlCase { "tooLong", "https://teqo.test/" + juce::String::repeatedString ("a", 2049 - 18), false }),
    [] (const auto& row) { return std::string (row.param.name); });

JobHttpReply reply (int status, const std::string& body)
{
    JobHttpReply r;
    r.status = status;
    r.body.append (body.data(), body.size());
    return r;
}

TEST (RedemptionReplies, SuccessWhateverTheStatusAndTheVocabularyOtherwise)
{
    EXPECT_TRUE (readRedemptionReply (reply (500, R"({"success": true})"), true).success);
    EXPECT_EQ (readRedemptionReply (reply (200, R"({"success": true})"), true).message, accountLinkMessage::redeemed);
    EXPECT_EQ (readRedemptionReply (reply (0, ""), false).message, accountLinkMessage::couldNotConnect);
    EXPECT_EQ (readRedemptionReply (reply (400, R"({"success": false})"), true).message, accountLinkMessage::unableToComplete);
    EXPECT_EQ (readRedemptionReply (reply (200, "not json"), true).message, accountLinkMessage::unableToComplete);
}

TEST (LiveTicketReplies, Are64HexadecimalDigitsOfA200Reply)
{
    const auto ticketReply = [] (int status, const std::string& ticket) { return liveTicketFromReply (reply (status, R"({"ticket": ")" + ticket + R"("})")); };
    const std::string ticket (64, 'A');

    EXPECT_EQ (ticketReply (200, ticket), juce::String (ticket));
    EXPECT_EQ (ticketReply (201, ticket), "");
    EXPECT_EQ (ticketReply (200, std::string (63, 'a')), "");
    EXPECT_EQ (ticketReply (200, std::string (65, 'a')), "");
    auto notHexadecimal = std::string (63, 'a');
    notHexadecimal += 'g';
    EXPECT_EQ (ticketReply (200, notHexadecimal), "");
    EXPECT_EQ (liveTicketFromReply (reply (200, R"({"ticket": ")" + ticket + R"(", "pad": ")" + std::string (4096, ' ') + R"("})")), "");
    EXPECT_FALSE (usableTicketToken ("a\nb"));
    EXPECT_FALSE (usableTicketToken (juce::String::repeatedString ("a", 4097)));
    EXPECT_TRUE (usableTicketToken (juce::String::repeatedString ("a", 4096)));
}

TEST (CheckoutProducts, IdentifiersAndKinds)
{
    EXPECT_TRUE (validCheckoutProduct ("price_" + juce::String::repeatedString ("a", 122)));
    EXPECT_FALSE (validCheckoutProduct ("price_" + juce::String::repeatedString ("a", 123)));
    EXPECT_FALSE (validCheckoutProduct ("price_a.b"));
    EXPECT_FALSE (validCheckoutProduct ("price_a-b"));
    EXPECT_FALSE (validCheckoutProduct ("prod_ab"));

    const auto list = checkoutProductList (R"({"status": "success", "products": [{"id": "price_a", "kind": "credits"}, {"id": "price_a", "kind": "annual"}, {"id": 7}]})");
    ASSERT_TRUE (list.isObject());
    EXPECT_EQ (checkoutProductKind (list, "price_a"), "credits");
    EXPECT_EQ (checkoutProductKind (list, "price_b"), "");
    EXPECT_TRUE (checkoutProductList (R"({"status": "success", "products": {}})").isVoid());
    EXPECT_TRUE (checkoutProductList (R"({"status": "failed", "products": []})").isVoid());
}

TEST (CheckoutRefusals, FollowTheSubscriptionState)
{
    const auto now = juce::Time::fromISO8601 ("2026-03-01T12:00:00Z");
    const auto state = [] (const char* text) { return juce::JSON::parse (text); };
    const auto running = R"({"loaded": true, "active": true, "accessUntil": "", "yearlySwitchSupported": false})";
    const auto runningSwitchable = R"({"loaded": true, "active": true, "accessUntil": "", "yearlySwitchSupported": true})";

    EXPECT_EQ (checkoutRefusal ("monthly", state (R"({"loaded": false, "active": false})"), now), billingMessage::statusUnchecked);
    EXPECT_EQ (checkoutRefusal ("monthly", state (running), now), billingMessage::monthlyActive);
    EXPECT_EQ (checkoutRefusal ("annual", state (running), now), billingMessage::yearlyNeedsStoreAction);
    EXPECT_EQ (checkoutRefusal ("annual", state (runningSwitchable), now), "");
    EXPECT_EQ (checkoutRefusal ("annual", state (R"({"loaded": true, "active": false, "yearlySwitchRequiresAppleAction": true})"), now),
               billingMessage::yearlyNeedsStoreAction);
    EXPECT_EQ (checkoutRefusal ("monthly", state (R"({"loaded": true, "active": true, "accessUntil": "2026-03-01T11:59:59Z"})"), now), "");
}
} // namespace
} // namespace teqo
