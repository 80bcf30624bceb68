#include "account/AccountRefresh.h"

#include "account/AccountSession.h"
#include "account/StoredSession.h"
#include "tests/account/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace teqo
{
namespace
{
using test::countOf;
using test::FakeReply;
using test::infoReply;

using test::tokenA;
constexpr double refreshNow = 1'000'000'000.0;

FakeReply sessionRefused()
{
    return FakeReply::json (juce::JSON::parse (R"({"status": "failed", "message": "invalid access token"})"), 401);
}

class AccountRefreshTest : public ::testing::Test, public test::AccountBench
{
public:
    AccountRefreshTest()
    {
        state().clock = [] { return refreshNow; };
    }

    // A session this processor already holds: signing in builds no refresh of its own here.
    void signInConfirmed()
    {
        editor->refreshOnLoggedInUi = false;
        acceptWorkspaceLogin (*editor, "ada", tokenA, "u-1");
        editor->refreshOnLoggedInUi = true;
        ASSERT_TRUE (isSignedIn (*editor));
        editor->calls.clear();
    }

    void refresh (bool clearStatusWhenFunded, bool forceDiroviZodaRefresh)
    {
        doUpdateAccountInfo (*editor, clearStatusWhenFunded, forceDiroviZodaRefresh);
        test::settleBackgroundWork();
    }
};

TEST_F (AccountRefreshTest, ARestoredSessionIsConfirmedAbandonedOrEndedByItsFirstRefresh)
{
    const struct
    {
        const char* name;
        FakeReply reply;
        bool signedIn;
        juce::String message;
        bool fileKept;
    } cases[] = {
        { "confirmed", infoReply ("100"), true, {}, true },
        { "abandoned on a network failure", FakeReply::json ({}, 500), false, accountRefreshMessage::couldNotRestore, true },
        { "ended by the service", sessionRefused(), false, accountRefreshMessage::sessionExpired, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.reset();
        processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
        processor->account.findOpenEditor = [this]() -> AccountEditor* { return editor.get(); };
        processor->noteServiceConnection (true);
        editor = std::make_unique<test::RecordingAccountEditor> (processor->account);
        service.on ("POST", "/info", c.reply);
        ASSERT_TRUE (writeAccessTokenToDisk ("ada", "stored"));

        ASSERT_TRUE (restoreStoredSession (*editor));

        // Checking: the service has the token, the processor's account waits for the answer.
        EXPECT_TRUE (editor->session.account.signedIn);
        EXPECT_TRUE (state().signIn.busy);
        EXPECT_EQ (state().signIn.action, "checking");
        EXPECT_TRUE (editor->signInPage);
        EXPECT_EQ (processor->account.backgroundToken(), "stored");
        EXPECT_TRUE (processor->account.accountToken().isEmpty());
        EXPECT_FALSE (isSignedIn (*editor));

        test::settleBackgroundWork();

        EXPECT_FALSE (state().signIn.busy) << "the page is never left busy";
        EXPECT_EQ (isSignedIn (*editor), c.signedIn);
        EXPECT_EQ (editor->session.account.signedIn, c.signedIn);
        EXPECT_EQ (state().signIn.message, c.message);
        EXPECT_EQ (storedSessionFile().existsAsFile(), c.fileKept);
        EXPECT_EQ (processor->account.backgroundToken(), c.signedIn ? "stored" : "");
        EXPECT_EQ (processor->account.accountToken(), c.signedIn ? "stored" : "");
        EXPECT_EQ (processor->account.accountName(), c.signedIn ? "ada" : "");
        EXPECT_EQ (editor->signInPage, ! c.signedIn);
        EXPECT_EQ (countOf (editor->calls, "refreshSignInPage"), c.signedIn ? 0u : 1u);
    }
}

TEST_F (AccountRefreshTest, OnlyTheLatestOfTwoRefreshesApplies)
{
    signInConfirmed();
    std::atomic<int> served { 0 };
    service.on ("POST", "/info", [&served] (const test::RecordedRequest&)
    {
        return ++served == 1 ? infoReply ("100").withDelay (300) : infoReply ("200");
    });

    // The first request reaches the service first and is answered last.
    doUpdateAccountInfo (*editor, false, true);
    ASSERT_TRUE (service.waitForRequests (1));
    doUpdateAccountInfo (*editor, false, true);
    test::settleBackgroundWork();

    EXPECT_EQ (served.load(), 2);
    EXPECT_EQ (editor->credits, "Credits: 200");
    EXPECT_EQ (state().counters->creditBalance.load(), 200u);
    EXPECT_EQ (countOf (editor->calls, "requestMonthlySubscription"), 1u);
    EXPECT_FALSE (state().refreshInFlight);
}

TEST_F (AccountRefreshTest, TheAnswerFansOutToTheOtherAccountRefreshes)
{
    constexpr double recently = refreshNow - 1000.0;
    const struct
    {
        const char* name;
        std::uint64_t stored;
        const char* balance;
        bool timed;
        double lastDiroviZoda;
        bool diroviZoda;
        const char* receipts;
        bool recovery;
    } cases[] = {
        { "a rising balance", 100, "150", true, recently, true, "requestCreditReceipts(increased)", true },
        { "a falling balance", 150, "100", true, recently, true, "", true },
        { "unchanged, 299999 ms after the Dirovi Zoda", 100, "100", true, refreshNow - 299999.0, false, "", false },
        { "unchanged, 300000 ms after the Dirovi Zoda", 100, "100", true, refreshNow - 300000.0, true, "", false },
        { "unchanged, Dirovi Zoda never refreshed", 100, "100", true, 0.0, true, "", false },
        { "unchanged, started by the signed-in interface", 100, "100", false, recently, true, "", false },
        { "a negative balance counts as none", 5, "-1", true, recently, true, "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        signInConfirmed();
        service.on ("POST", "/info", infoReply (c.balance));
        state().counters->creditBalance = c.stored;
        state().diroviZoda.requestedAt = c.lastDiroviZoda;
        state().audioRecovery = { juce::JSON::parse (R"({"enabled": false})"), tokenA, {}, false, 1 };
        const auto recoveryReads = requestsTo ("GET", "/v1/account/audio-recovery");

        refresh (true, ! c.timed);

        const auto expectedBalance = juce::jmax (0, juce::String (c.balance).getIntValue());
        EXPECT_EQ (editor->credits, "Credits: " + juce::String (expectedBalance));
        EXPECT_EQ (state().counters->creditBalance.load(), (std::uint64_t) expectedBalance);
        EXPECT_EQ (countOf (editor->calls, "refreshCloneAccess"), 1u);
        EXPECT_EQ (countOf (editor->calls, "refreshProcessingAccess(force)"), 1u);
        EXPECT_EQ (countOf (editor->calls, "requestDiroviZoda"), c.diroviZoda ? 1u : 0u);
        EXPECT_EQ (countOf (editor->calls, "requestMonthlySubscription"), 1u);
        EXPECT_EQ (countOf (editor->calls, "requestCreditReceipts(increased)") + countOf (editor->calls, "requestCreditReceipts"),
                   std::string (c.receipts).empty() ? 0u : 1u);

        if (! std::string (c.receipts).empty())
        {
            EXPECT_EQ (countOf (editor->calls, c.receipts), 1u);
        }

        EXPECT_EQ (requestsTo ("GET", "/v1/account/audio-recovery") - recoveryReads, c.recovery ? 1u : 0u);
    }
}

TEST_F (AccountRefreshTest, ReceiptsAreAskedForUntilTheyLoadedOrAfterAFailure)
{
    for (const auto& [loaded, failed] : { std::pair { false, false }, std::pair { true, true } })
    {
        signInConfirmed();
        editor->billing.receiptsLoaded = loaded;
        editor->billing.receiptsFailed = failed;
        state().counters->creditBalance = 100;

        refresh (false, true);
        EXPECT_EQ (countOf (editor->calls, "requestCreditReceipts"), 1u);
    }
}

TEST_F (AccountRefreshTest, PremiumAndPolicyArrivePolicyAsACopy)
{
    signInConfirmed();
    service.on ("POST", "/info", infoReply ("3", R"(, "premium": true, "processing_policy": {"max_recording_seconds": 30})"));

    refresh (false, true);

    EXPECT_TRUE (editor->session.premium);
    EXPECT_EQ (juce::JSON::toString (state().processingPolicy, true), R"({"max_recording_seconds": 30})");
}

TEST_F (AccountRefreshTest, AFundedTimedRefreshClearsTheStatusUnlessProcessing)
{
    const struct
    {
        const char* name;
        bool clear;
        const char* balance;
        const char* before;
        const char* after;
    } cases[] = {
        { "funded", true, "5", "You need more credits to process this audio.", "" },
        { "processing", true, "5", "Processing...", "Processing..." },
        { "no credits", true, "0", "You need more credits to process this audio.", "You need more credits to process this audio." },
        { "not asked to", false, "5", "You need more credits to process this audio.", "You need more credits to process this audio." },
    };

    for (const auto& c : cases)
    {
        signInConfirmed();
        service.on ("POST", "/info", infoReply (c.balance));
        processor->statusMessage = c.before;

        refresh (c.clear, false);
        EXPECT_EQ (processor->statusMessage, c.after) << c.name;
    }
}

TEST_F (AccountRefreshTest, TheServiceEndsAConfirmedSessionANetworkFailureDoesNot)
{
    signInConfirmed();
    service.on ("POST", "/info", FakeReply::json ({}, 502));
    editor->session.accountRefreshQueued = true;
    refresh (true, false);

    EXPECT_TRUE (isSignedIn (*editor));
    EXPECT_FALSE (state().refreshInFlight);
    EXPECT_FALSE (editor->session.accountRefreshQueued) << "a queued refresh is forgotten";
    EXPECT_FALSE (processor->serviceConnection.available());
    EXPECT_EQ (requestsTo ("POST", "/info"), 1u);

    service.on ("POST", "/info", sessionRefused());
    editor->showLoginUi();
    refresh (true, false);

    EXPECT_FALSE (editor->session.account.signedIn);
    EXPECT_TRUE (processor->account.backgroundToken().isEmpty());
    EXPECT_EQ (state().signIn.message, accountRefreshMessage::sessionExpired);
    EXPECT_EQ (editor->calls.back(), "refreshSignInPage");
}

TEST_F (AccountRefreshTest, AnAccountChangedNoticeDuringARefreshAddsExactlyOneAfterASuccess)
{
    const struct
    {
        const char* name;
        FakeReply reply;
        std::size_t requests;
    } cases[] = {
        { "success", infoReply ("5").withDelay (200), 2 },
        { "network failure", FakeReply::json ({}, 500).withDelay (200), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        signInConfirmed();
        service.on ("POST", "/info", c.reply);
        const auto before = requestsTo ("POST", "/info");

        doUpdateAccountInfo (*editor, false, true);
        noteAccountChanged (*editor);
        noteAccountChanged (*editor);
        EXPECT_TRUE (editor->session.accountRefreshQueued);
        test::settleBackgroundWork();

        EXPECT_EQ (requestsTo ("POST", "/info") - before, c.requests);
        EXPECT_FALSE (editor->session.accountRefreshQueued);
        EXPECT_FALSE (state().refreshInFlight);
    }
}

TEST_F (AccountRefreshTest, NothingIsSentWithoutASignedInEditorAndALateAnswerIsDropped)
{
    doUpdateAccountInfo (*editor, true, true);
    editor->session.account = { true, {}, {} };
    doUpdateAccountInfo (*editor, true, true);
    test::settleBackgroundWork();
    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_FALSE (state().refreshInFlight);

    signInConfirmed();
    service.on ("POST", "/info", infoReply ("77").withDelay (200));
    doUpdateAccountInfo (*editor, true, true);
    doLogout (*editor);
    editor->calls.clear();
    test::settleBackgroundWork();

    EXPECT_EQ (state().counters->creditBalance.load(), 0u);
    EXPECT_TRUE (editor->credits.isEmpty());
    EXPECT_TRUE (editor->calls.empty());
}
} // namespace
} // namespace teqo
