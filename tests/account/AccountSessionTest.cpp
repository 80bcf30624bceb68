#include "account/AccountSession.h"

#include "account/StoredSession.h"
#include "tests/account/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
using test::FakeReply;

const juce::String userNameAda = "ada";
using test::tokenA;

FakeReply loginReply (const juce::String& token = tokenA, const juce::String& uid = "u-1")
{
    return FakeReply::text ((R"({"status": "success", "access_token": )" + juce::JSON::toString (token) + R"(, "uid": ")" + uid
                             + R"(", "available_models": ["Alto"]})").toStdString(),
                            200, "application/json");
}

// What the page's functions were called with.
struct PageCallbacks
{
    std::vector<std::string> successes, errors;
};

class AccountSessionTest : public ::testing::Test, public test::AccountBench
{
public:
    // Submits the sign-in form as the page does: its success path signs the editor in.
    void submit (PageCallbacks& page, const juce::String& password = "pw")
    {
        auto* requester = editor.get();
        requestWorkspaceLogin (*editor, userNameAda, password,
                               [&page, requester, alive = requester->callbackAliveFlag()] (const juce::String& token, const juce::String& userId,
                                                                                           const juce::StringArray&)
        {
            page.successes.push_back (token.toStdString() + " " + userId.toStdString());

            if (alive->load())
                acceptWorkspaceLogin (*requester, userNameAda, token, userId);
        },
        [&page] (const juce::String& message) { page.errors.push_back (message.toStdString()); });
    }

    void signIn()
    {
        service.on ("POST", "/login", loginReply());
        PageCallbacks page;
        submit (page);
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return isSignedIn (*editor); }));
        test::settleBackgroundWork();
    }

    // Every copy of the access token the processor and the editor hold.
    std::vector<juce::String> tokenCopies() const
    {
        return { processor->accountToken, processor->account.backgroundToken(), processor->accessToken(),
                 processor->account.accountToken(), editor->session.account.accessToken };
    }
};

TEST_F (AccountSessionTest, APasswordSignInMakesTheAccountTheEditorsAndTheProcessors)
{
    service.on ("POST", "/login", loginReply());
    editor->showLoginUi();
    PageCallbacks page;
    submit (page);

    EXPECT_TRUE (state().signIn.busy);
    EXPECT_EQ (state().signIn.action, "signin");
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return isSignedIn (*editor); }));

    EXPECT_EQ (page.successes, (std::vector<std::string> { "token-a u-1" }));
    EXPECT_FALSE (state().signIn.busy);
    EXPECT_EQ (editor->session.userName, userNameAda);
    EXPECT_EQ (editor->session.account.userId, "u-1");
    EXPECT_EQ (processor->account.accountName(), userNameAda);

    for (const auto& copy : tokenCopies())
        EXPECT_EQ (copy, tokenA);

    EXPECT_FALSE (editor->signInPage);
    EXPECT_EQ (test::countOf (editor->calls, "presentFreshSignIn"), 1u);
    EXPECT_EQ (processor->vocalPreviewAccount, &processor->account);
    EXPECT_TRUE (processor->serviceConnection.available());
    EXPECT_EQ (readStoredSession()->accessToken, tokenA);

    // The signed-in interface confirms the account with its first refresh.
    ASSERT_TRUE (service.waitForRequests (2));
    EXPECT_EQ (service.requests()[1].path, "/info");
}

TEST_F (AccountSessionTest, ASubmissionWhileASignInOrARestoreRunsIsIgnored)
{
    const struct
    {
        const char* name;
        std::function<void (AccountSessionTest&, PageCallbacks&)> busyWith;
        std::size_t logins;
    } cases[] = {
        { "a password sign-in", [] (AccountSessionTest& t, PageCallbacks& first) { t.submit (first); }, 1 },
        { "a stored session being checked", [] (AccountSessionTest& t, PageCallbacks&)
          {
              // A new editor on a signed-out processor: the stored session is the only one.
              doLogout (*t.editor);
              ASSERT_TRUE (writeAccessTokenToDisk (userNameAda, "stored"));
              ASSERT_TRUE (restoreStoredSession (*t.editor));
              EXPECT_EQ (t.state().signIn.action, "checking");
          },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.on ("POST", "/login", loginReply().withDelay (300));
        service.on ("POST", "/info", test::infoReply ("1").withDelay (300));
        const auto loginsBefore = requestsTo ("POST", "/login");
        PageCallbacks first, second;
        c.busyWith (*this, first);

        submit (second, "other");
        test::settleBackgroundWork();

        EXPECT_TRUE (second.successes.empty() && second.errors.empty());
        EXPECT_EQ (requestsTo ("POST", "/login") - loginsBefore, c.logins);
        deleteStoredSession();
    }
}

TEST_F (AccountSessionTest, AFailedSignInShowsWhyAndLeavesNoSession)
{
    const struct
    {
        const char* name;
        FakeReply reply;
        std::string message;
    } cases[] = {
        { "wrong password", FakeReply::json (juce::JSON::parse (R"({"status": "failed", "message": "invalid username or password"})"), 401),
          "Invalid username or password" },
        { "service unreachable", FakeReply::json ({}, 503), "Could not connect to TEQO. Check your connection and try again." },
        { "unknown refusal", FakeReply::json (juce::JSON::parse (R"({"status": "failed", "message": "no"})")),
          "Could not sign in. Please try again." },
        { "token unfit for headers", loginReply ("to\tken"), "Could not sign in. Please try again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.on ("POST", "/login", c.reply);
        editor->showLoginUi();
        editor->calls.clear();
        PageCallbacks page;
        submit (page);
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! state().signIn.busy; }));

        EXPECT_EQ (page.errors, (std::vector<std::string> { c.message }));
        EXPECT_EQ (state().signIn.message.toStdString(), c.message);
        EXPECT_EQ (test::countOf (editor->calls, "refreshSignInPage"), 1u);
        EXPECT_FALSE (editor->session.account.signedIn);
        EXPECT_TRUE (processor->account.backgroundToken().isEmpty());
        EXPECT_FALSE (storedSessionFile().exists());
    }
}

TEST_F (AccountSessionTest, SigningOutWhileTheSignInRunsDropsItsReply)
{
    service.on ("POST", "/login", loginReply().withDelay (300));
    PageCallbacks page;
    submit (page);
    doLogout (*editor);
    test::settleBackgroundWork();

    EXPECT_TRUE (page.successes.empty() && page.errors.empty());

    for (const auto& copy : tokenCopies())
        EXPECT_TRUE (copy.isEmpty());

    EXPECT_FALSE (storedSessionFile().exists());
    EXPECT_FALSE (state().signIn.busy);
    EXPECT_TRUE (editor->signInPage);
}

TEST_F (AccountSessionTest, AnEditorOpenedWhileTheSignInRanIsSignedInByTheReply)
{
    service.on ("POST", "/login", loginReply().withDelay (300));
    PageCallbacks page;
    submit (page);

    editor = std::make_unique<test::RecordingAccountEditor> (processor->account);
    editor->showLoginUi();
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return isSignedIn (*editor); }));

    EXPECT_EQ (editor->session.userName, userNameAda);
    EXPECT_EQ (editor->session.account.userId, "u-1");
    EXPECT_FALSE (editor->signInPage);
    EXPECT_EQ (page.successes.size(), 1u);
    EXPECT_EQ (readStoredSession()->accessToken, tokenA);
}

TEST_F (AccountSessionTest, AnUnfitTokenSignsNothingIn)
{
    for (const auto& token : { juce::String(), juce::String ("a\nb"), juce::String::repeatedString ("x", 513) })
    {
        acceptWorkspaceLogin (*editor, userNameAda, token, "u-1");

        EXPECT_FALSE (editor->session.account.signedIn);
        EXPECT_TRUE (editor->calls.empty());
        EXPECT_TRUE (processor->account.backgroundToken().isEmpty());
        EXPECT_FALSE (storedSessionFile().exists());
    }
}

TEST_F (AccountSessionTest, AStoredSessionWithAnUnfitTokenIsNoSession)
{
    ASSERT_TRUE (storedSessionFile().create().wasOk());
    ASSERT_TRUE (storedSessionFile().replaceWithText ("ada\x1ftok\ten"));

    EXPECT_FALSE (restoreStoredSession (*editor));
    EXPECT_FALSE (editor->session.account.signedIn);
    EXPECT_TRUE (editor->signInPage);
    EXPECT_FALSE (state().signIn.busy);
    test::settleBackgroundWork();
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (AccountSessionTest, SignOutForgetsTheAccountEverywhere)
{
    signIn();
    editor->session.premium = true;
    state().processingPolicy = juce::JSON::parse (R"({"max_recording_seconds": 300})");
    processor->recordingLimitSeconds = 300;
    state().counters->creditBalance = 40;
    state().profile = { juce::JSON::parse (R"({"artistName": "Ada"})"), tokenA, {}, "r-1", false, false, true, false, 3 };
    state().audioRecovery = { juce::JSON::parse (R"({"enabled": true})"), tokenA, {}, false, 2 };
    state().codeRedemption = { true, true, "Redeemed." };
    const auto session = state().counters->sessionGeneration.load();
    editor->calls.clear();

    doLogout (*editor);

    for (const auto& copy : tokenCopies())
        EXPECT_TRUE (copy.isEmpty());

    EXPECT_TRUE (processor->account.accountName().isEmpty());
    EXPECT_FALSE (editor->session.account.signedIn);
    EXPECT_TRUE (editor->session.userName.isEmpty());
    EXPECT_EQ (editor->session.account.userId, "u-1") << "the user id is kept";
    EXPECT_FALSE (editor->session.premium);
    EXPECT_TRUE (state().processingPolicy.isVoid());
    EXPECT_EQ (processor->recordingLimitSeconds.load(), 90);
    EXPECT_EQ (state().counters->creditBalance.load(), 0u);
    EXPECT_EQ (state().counters->sessionGeneration.load(), session + 1);
    EXPECT_TRUE (state().profile.data.isVoid());
    EXPECT_EQ (state().profile.revision, 4);
    EXPECT_TRUE (state().audioRecovery.value.isObject()) << "the recovery setting is kept";
    EXPECT_TRUE (state().codeRedemption.busy);
    EXPECT_FALSE (state().codeRedemption.success);
    EXPECT_FALSE (storedSessionFile().exists());
    EXPECT_FALSE (editor->timerRunning);

    const test::CallLog expected { "closeAccountConnections", "clearLiveTicketRequest", "stopAccountTimer", "closeWorkspacePaylink",
                                   "clearModelDisplay", "updateWorkspaceAccess", "refreshWorkspaceCatalog",
                                   "closeWebVoiceBrowserIfVisible", "showLoginUi", "updateWorkspaceAccess" };
    EXPECT_EQ (editor->calls, expected);
}

TEST_F (AccountSessionTest, SignOutWithNothingOpenEndsOnTheSignInPage)
{
    doLogout (*editor);

    EXPECT_TRUE (editor->signInPage);
    EXPECT_EQ (editor->calls.back(), "updateWorkspaceAccess");
    EXPECT_FALSE (storedSessionFile().exists());
}

TEST_F (AccountSessionTest, CachesResetOnlyForAnotherAccount)
{
    const struct
    {
        const char* name;
        std::function<void (AccountSessionTest&)> reset;
        std::function<std::int64_t (AccountSessionTest&)> revision;
        std::int64_t expected;
    } cases[] = {
        { "first transactions reset, empty key", [] (AccountSessionTest& t) { resetAccountTransactions (t.state(), {}); },
          [] (AccountSessionTest& t) { return t.state().transactions.revision; }, 1 },
        { "transactions, same key again", [] (AccountSessionTest& t) { resetAccountTransactions (t.state(), {}); },
          [] (AccountSessionTest& t) { return t.state().transactions.revision; }, 1 },
        { "transactions, another key", [] (AccountSessionTest& t) { resetAccountTransactions (t.state(), "k"); },
          [] (AccountSessionTest& t) { return t.state().transactions.revision; }, 2 },
        { "first subscription reset (no object yet)", [] (AccountSessionTest& t) { resetMonthlySubscription (t.state(), t.editor->billing, {}); },
          [] (AccountSessionTest& t) { return t.state().subscription.revision; }, 1 },
        { "subscription, same key and session", [] (AccountSessionTest& t) { resetMonthlySubscription (t.state(), t.editor->billing, {}); },
          [] (AccountSessionTest& t) { return t.state().subscription.revision; }, 1 },
        { "subscription, a new session", [] (AccountSessionTest& t)
          {
              ++t.state().counters->sessionGeneration;
              resetMonthlySubscription (t.state(), t.editor->billing, {});
          },
          [] (AccountSessionTest& t) { return t.state().subscription.revision; }, 2 },
        { "profile, same (empty) key", [] (AccountSessionTest& t) { resetAccountProfile (t.state(), {}); },
          [] (AccountSessionTest& t) { return t.state().profile.revision; }, 0 },
        { "profile, another key", [] (AccountSessionTest& t) { resetAccountProfile (t.state(), "k"); },
          [] (AccountSessionTest& t) { return t.state().profile.revision; }, 1 },
        { "private voices, same (empty) key", [] (AccountSessionTest& t) { resetPrivateVoices (t.state(), {}); },
          [] (AccountSessionTest& t) { return t.state().privateVoices.revision; }, 0 },
        { "private voices, another key", [] (AccountSessionTest& t) { resetPrivateVoices (t.state(), "k"); },
          [] (AccountSessionTest& t) { return t.state().privateVoices.revision; }, 1 },
    };

    for (const auto& c : cases)
    {
        c.reset (*this);
        EXPECT_EQ (c.revision (*this), c.expected) << c.name;
    }

    EXPECT_TRUE (state().subscription.value.isObject());
    EXPECT_EQ (state().transactions.filter, "payments");
    EXPECT_EQ (state().transactions.source, "live");
}

TEST_F (AccountSessionTest, ANewUserIdRestartsHistoryDownloadsOnly)
{
    processor->account.resetJobHistory ({ true, tokenA, "u-1" }, tokenA);
    const auto downloads = processor->historyDownloads.generation;
    const auto history = processor->jobHistoryGeneration;

    processor->account.resetJobHistory ({ true, tokenA, "u-1" }, tokenA);
    EXPECT_EQ (processor->historyDownloads.generation, downloads);
    EXPECT_EQ (processor->jobHistoryGeneration, history);

    processor->account.resetJobHistory ({ true, tokenA, "u-2" }, tokenA);
    EXPECT_EQ (processor->historyDownloads.generation, downloads + 1);
    EXPECT_EQ (processor->jobHistoryGeneration, history);
}
} // namespace
} // namespace teqo
