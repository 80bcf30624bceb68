#include "account/AccountForms.h"
#include "account/BackgroundTasks.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestText.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <atomic>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::repeated;
using workspaceJson::object;

const juce::String general = "Check your account details and try again.";

struct FormCase
{
    const char* name;
    std::function<juce::var()> form;  // made per test: a JSON value in a static table would outlive the framework
    juce::String failure;
};

class FormChecks : public ::testing::TestWithParam<FormCase> {};

TEST_P (FormChecks, GiveTheFirstFailingChecksMessage)
{
    EXPECT_EQ (accountForms::check (accountForms::read (GetParam().form())), GetParam().failure);
}

juce::var signup (const juce::String& email, const juce::String& username, const juce::String& password, juce::var agreed = true)
{
    return object ({ { "action", "signup" }, { "email", email }, { "username", username }, { "password", password }, { "agreed", agreed } });
}

INSTANTIATE_TEST_SUITE_P (
    EdgeList, FormChecks,
    ::testing::Values (
        FormCase { "validSignup", [] { return juce::var (signup ("a@b.c", "singer", "12345678")); }, {} },
        FormCase { "otherActionSkipsTheNameChecks", [] { return juce::var (object ({ { "action", "other" }, { "username", "a@b" } })); }, general },
        FormCase { "signupAtWinsOverAll", [] { return juce::var (signup ("no-at", "x@", "")); }, "Choose a username, not an email address." },
        FormCase { "signupTwoCharacters", [] { return juce::var (signup ("no-at", "ab", "")); }, "Use at least 3 characters for your username." },
        FormCase { "blanksTrimmedBeforeTheLength", [] { return juce::var (signup ("a@b.c", "  ab  ", "12345678")); }, "Use at least 3 characters for your username." },
        FormCase { "unknownAction", [] { return juce::var (object ({ { "action", "delete" }, { "email", "a@b.c" } })); }, general },
        FormCase { "emailWithoutAt", [] { return juce::var (signup ("singer.example", "singer", "12345678")); }, general },
        FormCase { "email320", [] { return juce::var (signup (repeated ("e", 318) + "@x", "singer", "12345678")); }, {} },
        FormCase { "email321", [] { return juce::var (signup (repeated ("e", 319) + "@x", "singer", "12345678")); }, general },
        FormCase { "emailLineFeed", [] { return juce::var (signup ("a@b.c\nBcc: x", "singer", "12345678")); }, general },
        FormCase { "username256", [] { return juce::var (signup ("a@b.c", repeated ("u", 256), "12345678")); }, {} },
        FormCase { "username257", [] { return juce::var (signup ("a@b.c", repeated ("u", 257), "12345678")); }, general },
        FormCase { "usernameCarriageReturn", [] { return juce::var (signup ("a@b.c", "sing\rer", "12345678")); }, general },
        FormCase { "password7", [] { return juce::var (signup ("a@b.c", "singer", "1234567")); }, general },
        FormCase { "password4096", [] { return juce::var (signup ("a@b.c", "singer", repeated ("p", 4096))); }, {} },
        FormCase { "password4097", [] { return juce::var (signup ("a@b.c", "singer", repeated ("p", 4097))); }, general },
        FormCase { "notAgreed", [] { return juce::var (signup ("a@b.c", "singer", "12345678", false)); }, general },
        FormCase { "agreedMissing", [] { return juce::var (object ({ { "action", "signup" }, { "email", "a@b.c" }, { "username", "singer" }, { "password", "12345678" } })); }, general },
        FormCase { "resetWithoutNameOrPassword", [] { return juce::var (object ({ { "action", "reset" }, { "email", " a@b.c " } })); }, {} }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (NativeSignupCode, EncodesTheAttributionInUrlSafeBase64)
{
    EXPECT_EQ (nativeSignupCode ("AU", "", "2.0.3"),
               "teqo1.eyJ2IjogMSwgInNvdXJjZSI6ICJwbHVnaW4iLCAid3JhcHBlciI6ICJBVSIsICJydW50aW1lIjogIm5hdGl2ZSIsICJjbGllbnRfdmVyc2lvbiI6ICIyLjAuMyIsICJwbGF0Zm9ybSI6ICJtYWNvcyJ9");

    // "?>" and "~~" make "+" and "/" in plain base64; none of "+", "/" or "=" survives.
    const auto code = nativeSignupCode ("Standalone", "Host?>~~", "");
    EXPECT_FALSE (code.containsAnyOf ("+/="));
    auto base64 = code.fromFirstOccurrenceOf ("teqo1.", false, false).replaceCharacters ("-_", "+/");
    while (base64.length() % 4 != 0)
        base64 << "=";
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, base64));
    EXPECT_EQ (decoded.toString(), R"({"v": 1, "source": "standalone", "wrapper": "Standalone", "host": "Host?>~~", "runtime": "native", "platform": "macos"})");
}

TEST (AccountFormBodies, CarryTheirKeysInOrder)
{
    const auto keys = [] (const juce::var& value)
    {
        juce::StringArray names;
        for (const auto& property : value.getDynamicObject()->getProperties())
            names.add (property.name.toString());
        return names;
    };

    const auto signupBody = accountForms::body (accountForms::read (signup (" a@b.c ", " singer ", " pw with blanks ")), "teqo1.x");
    EXPECT_EQ (keys (signupBody), juce::StringArray ({ "email", "username", "password", "affiliate_code" }));
    EXPECT_EQ (signupBody["email"].toString(), "a@b.c");
    EXPECT_EQ (signupBody["username"].toString(), "singer");
    EXPECT_EQ (signupBody["password"].toString(), " pw with blanks ");

    const auto resetBody = accountForms::body (accountForms::read (object ({ { "action", "reset" }, { "email", "a@b.c" }, { "username", "u" } })), "x");
    EXPECT_EQ (keys (resetBody), juce::StringArray ({ "email" }));
}

//==============================================================================
// The processor and editor sides of a submission, recorded.
struct FakeSignInProcessor : SignInProcessor
{
    SignInState state;
    std::int64_t generation = 0;
    int pageRefreshes = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    // How often a completion looked for this processor: each completion looks once.
    std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>> (0);

    Reference reference() override
    {
        return [this, weak = std::weak_ptr<bool> (alive), counter = lookups]() -> SignInProcessor*
        {
            ++*counter;
            return weak.expired() ? nullptr : this;
        };
    }
    SignInState& signInState() override { return state; }
    std::int64_t raiseSessionGeneration() override { return ++generation; }
    std::int64_t sessionGeneration() const override { return generation; }
    void refreshActiveSignInPage() override { ++pageRefreshes; }
    juce::String wrapperName() const override { return "VST3"; }
    juce::String hostDescription() const override { return "Reaper(Unknown)"; }
};

struct FakeFormEditor : AccountFormEditor
{
    FakeSignInProcessor processor;
    bool signedIn = false;
    int pageRefreshes = 0;

    SignInProcessor& signInProcessor() override { return processor; }
    bool signedInWithProcessorSession() override { return signedIn; }
    void refreshSignInPage() override { ++pageRefreshes; }
};

class AccountFormRequests : public ::testing::Test
{
protected:
    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };
    const BackgroundTaskOwner pool;
    FakeFormEditor editor;

    bool settles()
    {
        return test::runMessageLoopUntil ([this] { return ! editor.processor.state.busy; }, 15000);
    }

    std::vector<test::RecordedRequest> requestsTo (const std::string& path) const
    {
        std::vector<test::RecordedRequest> found;
        for (const auto& request : service.requests())
            if (request.path == path)
                found.push_back (request);
        return found;
    }
};

TEST_F (AccountFormRequests, ASignUpIsSentOnceWithItsAttributionAndShowsItsOutcome)
{
    service.on ("POST", "/register", FakeReply::json (object ({ { "status", "success" } })));

    submitWorkspaceAccountForm (editor, signup (" a@b.c ", "singer", "12345678"));
    EXPECT_TRUE (editor.processor.state.busy);
    EXPECT_EQ (editor.processor.state.action, "signup");
    EXPECT_EQ (editor.pageRefreshes, 1);

    // Busy: a second submission does nothing.
    submitWorkspaceAccountForm (editor, signup ("c@d.e", "other", "12345678"));
    ASSERT_TRUE (settles());

    const auto sent = requestsTo ("/register");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].header ("Content-Type"), "application/json");
    EXPECT_FALSE (sent[0].hasHeader ("Authorization"));
    EXPECT_EQ (sent[0].json()["affiliate_code"].toString(), nativeSignupCode ("VST3", "Reaper(Unknown)", "2.0.3"));
    EXPECT_EQ (sent[0].json()["email"].toString(), "a@b.c");
    EXPECT_TRUE (juce::String (sent[0].body).contains ("\n")) << "the framework's multi-line layout";

    EXPECT_TRUE (editor.processor.state.success);
    EXPECT_EQ (editor.processor.state.message, "Your account is ready. Check your email to verify it, then sign in.");
    EXPECT_EQ (editor.processor.pageRefreshes, 1);
}

TEST_F (AccountFormRequests, AFailedCheckSendsNothingAndLeavesTheBusyFlag)
{
    editor.processor.state.success = true;
    submitWorkspaceAccountForm (editor, signup ("a@b.c", "ab", "12345678"));
    EXPECT_FALSE (editor.processor.state.busy);
    EXPECT_TRUE (editor.processor.state.success);
    EXPECT_EQ (editor.processor.state.message, "Use at least 3 characters for your username.");
    EXPECT_EQ (editor.pageRefreshes, 1);
    EXPECT_EQ (editor.processor.generation, 0);

    // Not an object, or signed in: ignored entirely.
    editor.pageRefreshes = 0;
    submitWorkspaceAccountForm (editor, juce::var (juce::Array<juce::var> { "signup" }));
    editor.signedIn = true;
    submitWorkspaceAccountForm (editor, signup ("a@b.c", "singer", "12345678"));
    EXPECT_EQ (editor.pageRefreshes, 0);
    EXPECT_TRUE (service.requests().empty());
}

struct FormReplyCase
{
    const char* name;
    FakeReply reply;
    bool done;
    juce::String message;
};

class ResetReplies : public AccountFormRequests, public ::testing::WithParamInterface<FormReplyCase> {};

TEST_P (ResetReplies, DecideTheOutcome)
{
    service.on ("POST", "/forgot-password", GetParam().reply);
    submitWorkspaceAccountForm (editor, object ({ { "action", "reset" }, { "email", "a@b.c" } }));
    ASSERT_TRUE (settles());

    ASSERT_EQ (requestsTo ("/forgot-password").size(), 1u);
    EXPECT_EQ (juce::JSON::toString (requestsTo ("/forgot-password")[0].json(), true), R"({"email": "a@b.c"})");
    EXPECT_EQ (editor.processor.state.success, GetParam().done);
    EXPECT_EQ (editor.processor.state.message, GetParam().message);
}

const juce::String resetSent = "If that email belongs to a TEQO account, a password reset link is on its way. Check your spam folder too.";
const juce::String noReply = "Unable to complete this request. Please try again.";

// A JSON reply of exactly the given size, {"status": "error", "pad": "xx..."}.
FakeReply replyOfSize (std::size_t bytes)
{
    const std::string head = R"({"status": "error", "pad": ")";
    const std::string tail = R"("})";
    return FakeReply::text (head + std::string (bytes - head.size() - tail.size(), 'x') + tail, 200, "application/json");
}

INSTANTIATE_TEST_SUITE_P (
    Replies, ResetReplies,
    ::testing::Values (
        FormReplyCase { "statusSuccess", FakeReply::json (object ({ { "status", "success" } })), true, resetSent },
        FormReplyCase { "successTrueWithoutStatus", FakeReply::json (object ({ { "status", "queued" }, { "success", true } })), true, resetSent },
        FormReplyCase { "successTextIsNotTrue", FakeReply::json (object ({ { "success", "true" } })), false, noReply },
        FormReplyCase { "neither", FakeReply::json (object ({ { "status", "error" } }), 400), false, noReply },
        FormReplyCase { "statusNotConsulted", FakeReply::json (object ({ { "status", "success" } }), 500), true, resetSent },
        FormReplyCase { "knownCode", FakeReply::json (object ({ { "code", "invalid_access_token" } }), 401), false,
                    "Your session expired. Please sign in again." },
        FormReplyCase { "codeNotAnOwnMessage", FakeReply::json (object ({ { "code", "too_many_jobs" } }), 429), false,
                    "Could not complete this request. Please try again." },
        FormReplyCase { "empty", FakeReply::text ("", 200), false, noReply },
        FormReplyCase { "notJson", FakeReply::text ("<html>oops</html>", 200), false, noReply },
        FormReplyCase { "exactly65536", replyOfSize (65536), false, noReply },
        FormReplyCase { "replyOf65537", replyOfSize (65537), false, noReply }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (AccountFormRequests, TheSizeBoundIsOnTheReplyNotTheParse)
{
    // At 65536 bytes a successful reply still counts; one byte more and it is no reply at all.
    const auto successOfSize = [] (std::size_t bytes)
    {
        const std::string head = R"({"status": "success", "pad": ")";
        const std::string tail = R"("})";
        return FakeReply::text (head + std::string (bytes - head.size() - tail.size(), 'x') + tail, 200, "application/json");
    };

    service.on ("POST", "/forgot-password", successOfSize (65536));
    submitWorkspaceAccountForm (editor, object ({ { "action", "reset" }, { "email", "a@b.c" } }));
    ASSERT_TRUE (settles());
    EXPECT_TRUE (editor.processor.state.success);

    service.on ("POST", "/forgot-password", successOfSize (65537));
    submitWorkspaceAccountForm (editor, object ({ { "action", "reset" }, { "email", "a@b.c" } }));
    ASSERT_TRUE (settles());
    EXPECT_FALSE (editor.processor.state.success);
    EXPECT_EQ (editor.processor.state.message, noReply);
}

TEST_F (AccountFormRequests, NoConnectionSaysSo)
{
    const test::ScopedServiceEnvironment nowhere { "https://127.0.0.1:1", "https://127.0.0.1:1", "" };
    submitWorkspaceAccountForm (editor, object ({ { "action", "reset" }, { "email", "a@b.c" } }));
    ASSERT_TRUE (settles());
    EXPECT_EQ (editor.processor.state.message, "Could not connect to TEQO. Check your connection and try again.");
}

TEST_F (AccountFormRequests, AnOutcomeForAnOlderSessionOrAGoneProcessorIsDropped)
{
    service.on ("POST", "/forgot-password", FakeReply::json (object ({ { "status", "success" } })).withDelay (300));

    submitWorkspaceAccountForm (editor, object ({ { "action", "reset" }, { "email", "a@b.c" } }));
    editor.processor.raiseSessionGeneration();  // a sign-out meanwhile
    const auto lookups = editor.processor.lookups;
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return *lookups == 1; }, 15000));
    EXPECT_TRUE (editor.processor.state.busy) << "the older outcome changed nothing";
    EXPECT_EQ (editor.processor.pageRefreshes, 0);

    editor.processor.state.busy = false;
    submitWorkspaceAccountForm (editor, object ({ { "action", "reset" }, { "email", "a@b.c" } }));
    editor.processor.alive.reset();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return *lookups == 2; }, 15000));
    EXPECT_TRUE (editor.processor.state.busy);
    EXPECT_EQ (editor.processor.pageRefreshes, 0);
}
} // namespace
} // namespace teqo

namespace teqo
{
namespace
{
TEST (AccountFormWithoutAPool, IsNotLeftBusyWhenNothingCanBeSent)
{
    FakeFormEditor editor;
    submitWorkspaceAccountForm (editor, object ({ { "action", "reset" }, { "email", "a@b.c" } }));
    EXPECT_FALSE (editor.processor.state.busy);
    EXPECT_FALSE (editor.processor.state.success);
    EXPECT_EQ (editor.processor.state.message, "Could not connect to TEQO. Check your connection and try again.");
    EXPECT_EQ (editor.pageRefreshes, 2) << "busy, then the outcome";
}
} // namespace
} // namespace teqo
