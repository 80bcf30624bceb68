#include "account/WorkspaceBilling.h"

#include "account/AccountLinks.h"
#include "account/AccountPayments.h"
#include "tests/account/BillingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;

using test::tokenA;
constexpr auto transactionsPath = "/user/transactions";
constexpr auto redeemPath = "/user/redeem-code";
constexpr auto ticketPath = "/v1/account/live-ticket";
using test::subscriptionsPath;

juce::String payment (const juce::String& id, const juce::String& provider, int credits)
{
    return R"({"id": ")" + id + R"(", "date": "", "description": "Credit purchase", "provider": ")" + provider
           + R"(", "category": "payment", "credits": )" + juce::String (credits) + "}";
}

FakeReply payments (const juce::StringArray& items)
{
    return FakeReply::text ((R"({"status": "success", "items": [)" + items.joinIntoString (",") + "]}").toStdString(), 200, "application/json");
}

class WorkspaceBillingTest : public ::testing::Test, public test::BillingBench
{
public:
    WorkspaceBillingTest() { editor->signIn ("ada", tokenA); }

    std::size_t posts (const char* path) const { return requestsTo ("POST", path); }
};

//==============================================================================
TEST_F (WorkspaceBillingTest, SubscriptionLoadsOncePerResetAndAFailureIsNotLoaded)
{
    service.on ("POST", subscriptionsPath, FakeReply::json (juce::JSON::parse (R"({"status": "success", "subscriptions": []})")));
    billing().requestMonthlySubscription();
    test::settleBackgroundWork();
    EXPECT_EQ (juce::JSON::toString (state().subscription.value["loaded"]), "true");
    EXPECT_EQ (lastRequestTo ("POST", subscriptionsPath).json()["access_token"].toString(), tokenA);

    for (const auto& failure : { FakeReply::json (juce::JSON::parse (R"({"status": "success", "subscriptions": []})"), 401), FakeReply::ofSize (131073) })
    {
        service.on ("POST", subscriptionsPath, failure);
        billing().requestMonthlySubscription();
        test::settleBackgroundWork();
        EXPECT_EQ (juce::JSON::toString (state().subscription.value, true), R"({"loaded": false, "active": false})");
        EXPECT_TRUE (state().subscription.requested);
    }
}

//==============================================================================
TEST_F (WorkspaceBillingTest, TransactionsSendOnlyValidCursorsAndNameFailuresByStatus)
{
    service.on ("POST", transactionsPath, payments ({ payment ("p-1", "stripe", 5) }));

    billing().requestAccountTransactions ("payments", juce::String::repeatedString ("a", 2049), false);
    billing().requestAccountTransactions ("payments", "a+b", false);
    billing().requestAccountTransactions ("payments", "a=b", false);
    billing().requestAccountTransactions ("refunds", "", false);
    test::settleBackgroundWork();
    EXPECT_EQ (posts (transactionsPath), 0u);

    const auto cursor = juce::String::repeatedString ("a", 2048);
    billing().requestAccountTransactions ("payments", cursor, false);
    EXPECT_TRUE (state().transactions.busy);
    test::settleBackgroundWork();
    ASSERT_EQ (posts (transactionsPath), 1u);
    EXPECT_EQ (lastRequestTo ("POST", transactionsPath).json()["cursor"].toString(), cursor);
    EXPECT_TRUE (state().transactions.data.isObject());

    billing().requestAccountTransactions ("payments", cursor, false);
    test::settleBackgroundWork();
    EXPECT_EQ (posts (transactionsPath), 1u) << "the loaded page without refresh";

    const struct
    {
        int status;
        const char* message;
    } failures[] = { { 405, accountPaymentsMessage::notAvailable }, { 401, accountPaymentsMessage::signInAgain }, { 500, accountPaymentsMessage::couldNotLoad } };

    for (const auto& f : failures)
    {
        service.on ("POST", transactionsPath, FakeReply::json (juce::JSON::parse ("{}"), f.status));
        billing().requestAccountTransactions ("payments", cursor, true);
        test::settleBackgroundWork();
        EXPECT_EQ (state().transactions.message, f.message);
        EXPECT_TRUE (state().transactions.data.isObject()) << "the old page stays";
    }
}

//==============================================================================
TEST_F (WorkspaceBillingTest, ReceiptsTakeABaselineThenAnnounceNewPayments)
{
    service.on ("POST", transactionsPath, payments ({ payment ("old-1", "stripe", 100) }));
    billing().watchCreditReceipts (true);
    test::settleBackgroundWork();
    EXPECT_TRUE (billing().creditReceiptsLoaded());
    EXPECT_TRUE (billing().creditReceipt().isVoid());

    service.on ("POST", transactionsPath, payments ({ payment ("new-1", "apple", 300), payment ("new-2", "stripe", 200), payment ("old-1", "stripe", 100) }));
    billing().requestCreditReceipts (true);
    test::settleBackgroundWork();
    const auto receipt = billing().creditReceipt();
    EXPECT_EQ ((int) receipt["credits"], 500);
    EXPECT_EQ ((int) receipt["appleCredits"], 300);
    EXPECT_EQ (receipt["key"].toString().length(), 32);
}

TEST_F (WorkspaceBillingTest, ARiseSeenWhileAReceiptsRequestRunsIsRequestedAgainAndAnnounced)
{
    service.on ("POST", transactionsPath, payments ({ payment ("old-1", "stripe", 100) }));
    billing().watchCreditReceipts (true);
    test::settleBackgroundWork();

    // The running request is held long enough for the test to change the reply meanwhile, even
    // on a slow, loaded machine.
    service.on ("POST", transactionsPath, payments ({ payment ("old-1", "stripe", 100) }).withDelay (2000));
    billing().requestCreditReceipts (false);
    billing().requestCreditReceipts (true);
    ASSERT_TRUE (service.waitForRequests (2));
    service.on ("POST", transactionsPath, payments ({ payment ("new-1", "stripe", 40), payment ("old-1", "stripe", 100) }));

    // The request asked again goes out only when the held one ends: wait for its answer.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return (int) billing().creditReceipt()["credits"] == 40; }, 20000));
    test::settleBackgroundWork();
    EXPECT_EQ (posts (transactionsPath), 3u);
}

TEST_F (WorkspaceBillingTest, ANewSignInMakesTheNextReceiptsRequestABaseline)
{
    service.on ("POST", transactionsPath, payments ({ payment ("old-1", "stripe", 100) }));
    billing().watchCreditReceipts (true);
    test::settleBackgroundWork();

    ++state().counters->sessionGeneration;
    EXPECT_TRUE (billing().creditReceipt().isVoid());
    service.on ("POST", transactionsPath, payments ({ payment ("new-1", "stripe", 40) }));
    billing().requestCreditReceipts (true);
    test::settleBackgroundWork();
    EXPECT_TRUE (billing().creditReceipt().isVoid());
    EXPECT_TRUE (billing().creditReceiptsLoaded());
}

//==============================================================================
TEST_F (WorkspaceBillingTest, RedemptionChecksTheCodeAndReadsAnyStatusOfItsReply)
{
    auto& redemption = state().codeRedemption;
    service.on ("POST", redeemPath, FakeReply::json (juce::JSON::parse (R"({"success": true})"), 500));

    billing().redeemWorkspaceCode ("  " + juce::String::repeatedString ("x", 129) + "  ");
    EXPECT_EQ (redemption.message, accountLinkMessage::invalidCode);
    billing().redeemWorkspaceCode ("line\nbreak");
    EXPECT_EQ (redemption.message, accountLinkMessage::invalidCode);
    EXPECT_EQ (posts (redeemPath), 0u);

    const auto code = juce::String::repeatedString ("x", 128);
    billing().redeemWorkspaceCode ("  " + code + " ");
    billing().redeemWorkspaceCode ("other");
    test::settleBackgroundWork();
    ASSERT_EQ (posts (redeemPath), 1u) << "one redemption at a time";
    EXPECT_EQ (lastRequestTo ("POST", redeemPath).json()["code"].toString(), code);
    EXPECT_TRUE (redemption.success);
    EXPECT_EQ (redemption.message, accountLinkMessage::redeemed);
    EXPECT_EQ (requestsTo ("POST", "/info"), 1u) << "the account refreshes";

    service.on ("POST", redeemPath, FakeReply::ofSize (1048577));
    billing().redeemWorkspaceCode ("again");
    test::settleBackgroundWork();
    EXPECT_FALSE (redemption.success);
    EXPECT_EQ (redemption.message, accountLinkMessage::unableToComplete);

    processor->noteServiceConnection (false);
    billing().redeemWorkspaceCode ("again");
    EXPECT_EQ (redemption.message, accountLinkMessage::connectToRedeem);
}

TEST_F (WorkspaceBillingTest, AnAppExtensionRedeemsNothing)
{
    auto extension = test::makeProcessor (juce::AudioProcessor::wrapperType_AudioUnitv3, false);
    test::BillingTestEditor extensionEditor (extension->account);
    extensionEditor.signIn ("ada", tokenA);

    extensionEditor.billing->redeemWorkspaceCode ("code");
    EXPECT_EQ (extensionEditor.billing->billingNotice(), billingMessage::appExtension);
    EXPECT_EQ (extension->account.accountState().codeRedemption.message, "");
    EXPECT_FALSE (extension->account.accountState().codeRedemption.busy);
}

//==============================================================================
juce::var ticketCommand (const juce::String& requestId)
{
    return juce::JSON::parse (R"({"requestId": ")" + requestId + R"(", "documentId": "doc-1"})");
}

TEST_F (WorkspaceBillingTest, LiveTicketsAreSpacedAndAnsweredOnlyToThePresentedDocument)
{
    const std::string ticket (64, 'b');
    service.on ("POST", ticketPath, FakeReply::json (juce::JSON::parse (R"({"ticket": ")" + ticket + R"("})")).withDelay (200));

    billing().requestAccountLiveTicket (ticketCommand ("r-1"));
    now += 500.0;
    billing().requestAccountLiveTicket (ticketCommand ("r-2"));
    ASSERT_EQ (editor->tickets.size(), 1u);
    EXPECT_EQ (editor->tickets[0].requestId, "r-2");
    EXPECT_EQ (editor->tickets[0].ticket, "") << "a ticket asked while one is in flight is empty at once";

    test::settleBackgroundWork();
    ASSERT_EQ (editor->tickets.size(), 2u);
    EXPECT_EQ (editor->tickets[1].ticket, ticket);
    EXPECT_EQ (lastRequestTo ("POST", ticketPath).header ("Authorization"), "Bearer token-a");
    EXPECT_EQ (lastRequestTo ("POST", ticketPath).body, "{}");

    now += 700.0;
    billing().requestAccountLiveTicket (ticketCommand ("r-3"));
    test::settleBackgroundWork();
    EXPECT_EQ (posts (ticketPath), 2u) << "1200 ms after the first, after its delivery, a new request";

    billing().requestAccountLiveTicket (ticketCommand (juce::String::repeatedString ("r", 101)));
    billing().requestAccountLiveTicket (juce::JSON::parse (R"({"requestId": "r-4", "documentId": "doc-2"})"));
    EXPECT_EQ (editor->tickets.size(), 3u) << "no answer at all";
}

TEST_F (WorkspaceBillingTest, ATicketDroppedForANewSignInReleasesTheRequest)
{
    service.on ("POST", ticketPath, FakeReply::json (juce::JSON::parse (R"({"ticket": "x"})")).withDelay (200));
    billing().requestAccountLiveTicket (ticketCommand ("r-1"));
    ++state().counters->sessionGeneration;
    test::settleBackgroundWork();
    EXPECT_TRUE (editor->tickets.empty()) << "the dropped ticket is not delivered";

    now += 5000.0;
    billing().requestAccountLiveTicket (ticketCommand ("r-2"));
    test::settleBackgroundWork();
    EXPECT_EQ (posts (ticketPath), 2u) << "the next ticket is asked for, not answered empty";
}

//==============================================================================
TEST_F (WorkspaceBillingTest, OpeningAUrlRecordsWhetherTheBrowserOpened)
{
    browserOpens = false;
    billing().openWorkspaceUrl ("https://teqo.test/news");
    EXPECT_EQ (billing().billingNotice(), accountLinkMessage::browserNotOpened);

    browserOpens = true;
    billing().openWorkspaceUrl ("https://teqo.test/news");
    EXPECT_EQ (billing().billingNotice(), "");
    EXPECT_EQ (opened.size(), 2u);
}
} // namespace
} // namespace teqo
