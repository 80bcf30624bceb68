#include "account/LoginPageHost.h"
#include "service/ServiceConfig.h"
#include "workspace/WorkspaceJson.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace teqo
{
namespace
{
using test::repeated;
using workspaceJson::object;

// The web view as the host sees it: events are recorded only while it is visible, as the
// framework's emit-if-visible does.
struct FakeLoginView : LoginView
{
    bool visible = true;
    int windowRaised = 0;
    int pageLoads = 0;
    std::vector<std::pair<juce::String, juce::var>> sent;

    void emitIfVisible (const juce::Identifier& event, const juce::var& payload) override
    {
        if (visible)
            sent.emplace_back (event.toString(), payload);
    }

    bool isViewShowing() const override { return visible; }
    void bringWindowToFront() override { ++windowRaised; }
    void loadPage() override { ++pageLoads; }

    std::vector<juce::var> payloadsOf (const juce::String& event) const
    {
        std::vector<juce::var> found;
        for (const auto& [name, payload] : sent)
            if (name == event)
                found.push_back (payload);
        return found;
    }

    std::optional<juce::var> last (const juce::String& event) const
    {
        const auto found = payloadsOf (event);
        return found.empty() ? std::nullopt : std::optional<juce::var> (found.back());
    }
};

// One request that the host handed to the browser sign-in transport.
struct TransportCall
{
    juce::String endpoint;
    juce::var body;
    std::function<void (juce::var)> done;
};

// A sign-in page host on a fake view, with the clock, the delayed calls, the posts, the system
// browser and the owner's functions all in the test's hands.
class LoginPageHostTest : public ::testing::Test
{
protected:
    FakeLoginView view;
    double now = 1000000.0;
    std::deque<std::function<void()>> posted;
    std::vector<std::pair<int, std::function<void()>>> delayed;
    std::vector<juce::String> openedPages;
    std::vector<TransportCall> transport;

    struct PasswordCall
    {
        juce::String userName, password;
        LoginPageHost::PasswordSuccess success;
        LoginPageHost::PasswordFailure failure;
    };
    std::vector<PasswordCall> passwordCalls;
    std::vector<std::pair<std::function<void()>, std::function<void (const juce::String&)>>> connectionChecks;
    std::vector<juce::StringArray> signedIn;
    int signUpsOpened = 0, resetsOpened = 0, presentationChanges = 0;

    std::unique_ptr<LoginPageHost> host;

    void SetUp() override { make(); }

    void make()
    {
        LoginPageEnvironment environment;
        environment.clock = [this] { return now; };
        environment.after = [this] (int ms, std::function<void()> f) { delayed.emplace_back (ms, std::move (f)); };
        environment.post = [this] (std::function<void()> f) { posted.push_back (std::move (f)); };
        environment.openPage = [this] (const juce::URL& url) { openedPages.push_back (url.toString (true)); return true; };
        environment.presentationId = [] { return juce::String ("0123456789abcdef0123456789abcdef"); };

        host = std::make_unique<LoginPageHost> (
            view,
            [this] (const juce::String& user, const juce::String& token, const juce::String& uid, const juce::StringArray& models)
            { signedIn.push_back (juce::StringArray { user, token, uid, models.joinIntoString (",") }); },
            [this] { ++signUpsOpened; },
            [this] { ++resetsOpened; },
            [this] (std::function<void()> online, std::function<void (const juce::String&)> offline)
            { connectionChecks.emplace_back (std::move (online), std::move (offline)); },
            [this] (const juce::String& user, const juce::String& password, LoginPageHost::PasswordSuccess success,
                    LoginPageHost::PasswordFailure failure)
            { passwordCalls.push_back ({ user, password, std::move (success), std::move (failure) }); },
            [this] (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done)
            { transport.push_back ({ endpoint, body, std::move (done) }); },
            [] (const juce::URL&) { return true; },
            environment);
        host->onPresentationChanged = [this] { ++presentationChanges; };
    }

    void drainPosts()
    {
        while (! posted.empty())
        {
            auto next = std::move (posted.front());
            posted.pop_front();
            next();
        }
    }

    std::vector<TransportCall> callsTo (const juce::String& endpoint) const
    {
        std::vector<TransportCall> found;
        for (const auto& call : transport)
            if (call.endpoint == endpoint)
                found.push_back (call);
        return found;
    }

    // Answers the last providers request and delivers the answer.
    void answerProviders (const juce::var& reply)
    {
        callsTo ("options").back().done (reply);
        drainPosts();
    }

    static juce::var offering (std::initializer_list<const char*> ids, bool nativeAccount = false)
    {
        juce::Array<juce::var> list;
        for (const auto* id : ids)
            list.add (id);
        return object ({ { "status", "success" }, { "flow", "pkce-loopback-v1" }, { "providers", list }, { "native_account", nativeAccount } });
    }

    juce::var lastResult() const { return view.last ("teqoSignInResult").value_or (juce::var()); }
};

TEST_F (LoginPageHostTest, GivesThePageItsStartUpValuesInOrder)
{
    const auto data = LoginPageHost::initialisationData ("id-1", true);
    std::vector<juce::String> keys;
    for (const auto& [key, value] : data)
        keys.push_back (key);

    EXPECT_EQ (keys, (std::vector<juce::String> { "pluginVersion", "teqoAuthPlatform", "browserSignInSupported", "browserSignInTest",
                                                  "teqoAuthPresentationId", "teqoAuthPresentationVersion" }));
    EXPECT_EQ (data[0].second.toString(), "2.0.3");
    EXPECT_EQ (data[4].second.toString(), "id-1");
    EXPECT_TRUE (data[5].second.isInt() && (int) data[5].second == 1);
    EXPECT_TRUE (data[2].second.isBool() && (bool) data[2].second);
    EXPECT_TRUE (data[3].second.isBool() && ! (bool) data[3].second);
    EXPECT_EQ (juce::Uuid().toString().length(), 32);
}

// Payloads are made per test: a JSON value held in a static test table would outlive the framework.
using Payload = std::function<juce::var()>;

struct PresentedCase
{
    const char* name;
    Payload payload;
    bool showing;
    bool presented;
};

class PresentedReports : public LoginPageHostTest, public ::testing::WithParamInterface<PresentedCase> {};

TEST_P (PresentedReports, CountOnlyForThisPresentation)
{
    view.visible = GetParam().showing;
    host->handlePresented (GetParam().payload());
    EXPECT_EQ (host->isPresented(), GetParam().presented);
    EXPECT_EQ (presentationChanges, GetParam().presented ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (
    Payloads, PresentedReports,
    ::testing::Values (
        PresentedCase { "matching", [] { return juce::var (object ({ { "version", 1 }, { "presentationId", "0123456789abcdef0123456789abcdef" } })); }, true, true },
        PresentedCase { "version2", [] { return juce::var (object ({ { "version", 2 }, { "presentationId", "0123456789abcdef0123456789abcdef" } })); }, true, false },
        PresentedCase { "noVersion", [] { return juce::var (object ({ { "presentationId", "0123456789abcdef0123456789abcdef" } })); }, true, false },
        PresentedCase { "fractionalVersion", [] { return juce::var (object ({ { "version", 1.5 }, { "presentationId", "0123456789abcdef0123456789abcdef" } })); }, true, false },
        PresentedCase { "otherId", [] { return juce::var (object ({ { "version", 1 }, { "presentationId", "fedcba9876543210fedcba9876543210" } })); }, true, false },
        PresentedCase { "notAnObject", [] { return juce::var (juce::var ("0123456789abcdef0123456789abcdef")); }, true, false },
        PresentedCase { "hidden", [] { return juce::var (object ({ { "version", 1 }, { "presentationId", "0123456789abcdef0123456789abcdef" } })); }, false, false }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LoginPageHostTest, AReloadEndsThePresentationWithOneNoticeAndARefusedNavigationChangesNothing)
{
    host->handlePresented (object ({ { "version", 1 }, { "presentationId", host->getPresentationId() } }));
    ASSERT_TRUE (host->isPresented());
    presentationChanges = 0;

    for (const auto* refused : { "https://teqo.app/", "juce://juce.backend/login.js", "juce://juce.backend/Index.html", "about:blank" })
    {
        EXPECT_FALSE (host->handleNavigation (refused)) << refused;
        EXPECT_TRUE (host->isPresented());
    }
    EXPECT_EQ (presentationChanges, 0);

    EXPECT_TRUE (host->handleNavigation ("juce://juce.backend/index.html"));
    EXPECT_FALSE (host->isPresented());
    EXPECT_TRUE (host->handleNavigation ("juce://juce.backend/"));
    EXPECT_EQ (presentationChanges, 1);
}

// A page whose web engine ended is covered at once and loaded again a moment later, once per
// ending, by a host that still exists.
TEST_F (LoginPageHostTest, APageWhoseEngineEndedIsCoveredAndLoadedAgainAMomentLater)
{
    host->handlePresented (object ({ { "version", 1 }, { "presentationId", host->getPresentationId() } }));
    ASSERT_TRUE (host->isPresented());
    presentationChanges = 0;
    delayed.clear();

    host->handlePageEnded();
    EXPECT_FALSE (host->isPresented());
    EXPECT_EQ (presentationChanges, 1);
    EXPECT_EQ (view.pageLoads, 0);
    ASSERT_EQ (delayed.size(), 1u);
    EXPECT_GT (delayed[0].first, 0);
    delayed[0].second();
    EXPECT_EQ (view.pageLoads, 1);

    // The new engine ends too before the page shows: no presentation to end, and no load once
    // the host has gone.
    host->handlePageEnded();
    EXPECT_EQ (presentationChanges, 1);
    ASSERT_EQ (delayed.size(), 2u);
    host.reset();
    delayed[1].second();
    EXPECT_EQ (view.pageLoads, 1);
}

struct SignInInputCase
{
    const char* name;
    Payload payload;
    juce::String failure;     // empty: the sign-in is asked for
    juce::String sentName;
};

class SignInInputs : public LoginPageHostTest, public ::testing::WithParamInterface<SignInInputCase> {};

TEST_P (SignInInputs, AreCheckedBeforeAnythingIsSent)
{
    const auto payload = GetParam().payload();
    host->signIn (payload);

    if (GetParam().failure.isNotEmpty())
    {
        EXPECT_TRUE (passwordCalls.empty());
        EXPECT_EQ (lastResult()["status"].toString(), "error");
        EXPECT_EQ (lastResult()["message"].toString(), GetParam().failure);
        EXPECT_FALSE (host->isBusy());
        return;
    }

    ASSERT_EQ (passwordCalls.size(), 1u);
    EXPECT_EQ (passwordCalls[0].userName, GetParam().sentName);
    EXPECT_EQ (passwordCalls[0].password, payload["password"].toString());
    EXPECT_TRUE (host->isBusy());
    EXPECT_FALSE (view.last ("teqoSignInResult").has_value());
}

const juce::String enterBoth = "Enter your username or email and password.";
const juce::String checkBoth = "Check your username and password and try again.";

INSTANTIATE_TEST_SUITE_P (
    Payloads, SignInInputs,
    ::testing::Values (
        SignInInputCase { "plain", [] { return juce::var (object ({ { "username", "singer" }, { "password", "pw" } })); }, {}, "singer" },
        SignInInputCase { "numberAsName", [] { return juce::var (object ({ { "username", 42 }, { "password", "pw" } })); }, enterBoth, {} },
        SignInInputCase { "blanksOnly", [] { return juce::var (object ({ { "username", "   " }, { "password", "pw" } })); }, enterBoth, {} },
        SignInInputCase { "emptyPassword", [] { return juce::var (object ({ { "username", "singer" }, { "password", "" } })); }, enterBoth, {} },
        SignInInputCase { "noPassword", [] { return juce::var (object ({ { "username", "singer" } })); }, enterBoth, {} },
        SignInInputCase { "notAnObject", [] { return juce::var (juce::var ("singer")); }, enterBoth, {} },
        SignInInputCase { "name320", [] { return juce::var (object ({ { "username", repeated ("a", 320) }, { "password", "pw" } })); }, {}, repeated ("a", 320) },
        SignInInputCase { "name321", [] { return juce::var (object ({ { "username", repeated ("a", 321) }, { "password", "pw" } })); }, checkBoth, {} },
        SignInInputCase { "blanksCountTowardsTheLength", [] { return juce::var (object ({ { "username", " " + repeated ("a", 319) + " " }, { "password", "pw" } })); },
                          checkBoth, {} },
        SignInInputCase { "blanksAroundAreTrimmed", [] { return juce::var (object ({ { "username", " " + repeated ("a", 318) + " " }, { "password", "pw" } })); }, {},
                          repeated ("a", 318) },
        SignInInputCase { "fourByteCharactersCountOnce", [] { return juce::var (object ({ { "username", repeated (juce::String::charToString (0x1f3b5), 320) }, { "password", "pw" } })); },
                          {}, repeated (juce::String::charToString (0x1f3b5), 320) },
        SignInInputCase { "password4096", [] { return juce::var (object ({ { "username", "singer" }, { "password", repeated ("p", 4096) } })); }, {}, "singer" },
        SignInInputCase { "password4097", [] { return juce::var (object ({ { "username", "singer" }, { "password", repeated ("p", 4097) } })); }, checkBoth, {} }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LoginPageHostTest, APasswordSignInRunsOnceAtATimeAndReportsItsOutcome)
{
    const auto payload = object ({ { "username", " singer " }, { "password", "pw" } });
    host->signIn (payload);
    host->signIn (payload);
    ASSERT_EQ (passwordCalls.size(), 1u);

    // A failure arrives from another thread; the service's words pass through the vocabulary.
    std::thread ([&] { passwordCalls[0].failure ("Some server wording nobody knows"); }).join();
    EXPECT_TRUE (host->isBusy());
    drainPosts();
    EXPECT_FALSE (host->isBusy());
    EXPECT_EQ (lastResult()["message"].toString(), "Could not sign in. Please try again.");

    host->signIn (payload);
    ASSERT_EQ (passwordCalls.size(), 2u);
    passwordCalls[1].success ("token-1", "user-1", juce::StringArray { "voice-a" });
    drainPosts();

    EXPECT_EQ (lastResult()["status"].toString(), "success");
    EXPECT_EQ (lastResult()["message"].toString(), "");
    ASSERT_EQ (signedIn.size(), 1u);
    EXPECT_EQ (signedIn[0], (juce::StringArray { "singer", "token-1", "user-1", "voice-a" }));
    EXPECT_TRUE (host->isBusy()) << "the owner's sign-in flow takes over";
}

TEST_F (LoginPageHostTest, AResultForADestroyedHostIsDropped)
{
    host->signIn (object ({ { "username", "singer" }, { "password", "pw" } }));
    auto success = passwordCalls[0].success;
    host.reset();
    success ("token-1", "user-1", {});
    drainPosts();
    EXPECT_TRUE (signedIn.empty());
}

TEST_F (LoginPageHostTest, AnOwnerThatIsBusyMakesThePageWait)
{
    host->authState = [] { return object ({ { "busy", true }, { "offline", false } }); };
    host->signIn (object ({ { "username", "singer" }, { "password", "pw" } }));
    host->openAccountPage ("signup");
    EXPECT_TRUE (passwordCalls.empty());
    EXPECT_TRUE (connectionChecks.empty());
}

TEST_F (LoginPageHostTest, AsksForTheProvidersOnceAMinuteAndDropsALateAnswer)
{
    // The constructor asked once.
    ASSERT_EQ (callsTo ("options").size(), 1u);
    EXPECT_EQ (juce::JSON::toString (callsTo ("options")[0].body, true), R"({"flow": "pkce-loopback-v1"})");
    ASSERT_EQ (delayed.size(), 1u);
    EXPECT_EQ (delayed[0].first, 2000);

    // The time-out comes first: the late answer changes nothing.
    delayed[0].second();
    answerProviders (offering ({ "google", "apple" }));
    EXPECT_EQ (juce::JSON::toString (host->getBrowserSignInProviders(), true), R"({"google": false, "apple": false})");
    EXPECT_TRUE (host->getProviders().isEmpty());

    // Within the minute nothing is asked again, however often the states are refreshed.
    now += 59999.0;
    host->refreshAuthState();
    host->refreshAuthState();
    EXPECT_EQ (callsTo ("options").size(), 1u);

    now += 1.0;
    host->refreshAuthState();
    ASSERT_EQ (callsTo ("options").size(), 2u);
    answerProviders (offering ({ "apple", "github", "google", "apple" }, true));
    EXPECT_EQ (host->getProviders(), (juce::StringArray { "apple", "google" }));
    EXPECT_EQ (juce::JSON::toString (*view.last ("teqoBrowserSignInProviders"), true), R"({"google": true, "apple": true})");
    EXPECT_TRUE (host->getBrowserSignIn()->nativeAccountRequested);

    // The time-out of an answered request does nothing.
    delayed[1].second();
    EXPECT_EQ (host->getProviders().size(), 2);
}

struct ProvidersCase
{
    const char* name;
    Payload reply;
};

class ProviderReplies : public LoginPageHostTest, public ::testing::WithParamInterface<ProvidersCase> {};

TEST_P (ProviderReplies, OfferNothingUnlessTheyAreForThisFlow)
{
    answerProviders (GetParam().reply());
    EXPECT_TRUE (host->getProviders().isEmpty());
    EXPECT_EQ (juce::JSON::toString (*view.last ("teqoBrowserSignInProviders"), true), R"({"google": false, "apple": false})");
}

INSTANTIATE_TEST_SUITE_P (
    Replies, ProviderReplies,
    ::testing::Values (
        ProvidersCase { "networkError", [] { return object ({ { "status", "network_error" } }); } },
        ProvidersCase { "otherFlow", [] { return object ({ { "status", "success" }, { "flow", "device-v2" }, { "providers", juce::Array<juce::var> { "google" } } }); } },
        ProvidersCase { "providersNotAList", [] { return object ({ { "status", "success" }, { "flow", "pkce-loopback-v1" }, { "providers", "google" } }); } },
        ProvidersCase { "void", [] { return juce::var(); } }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LoginPageHostTest, StartsABrowserSignInOnlyWithAnOfferedProvider)
{
    host->handleBrowserSignIn ("google");
    EXPECT_TRUE (callsTo ("start").empty()) << "the providers have not answered yet";

    answerProviders (offering ({ "google" }));
    for (const auto& payload : { juce::var ("apple"), juce::var (object ({ { "provider", "google" } })), juce::var ("Google") })
        host->handleBrowserSignIn (payload);
    EXPECT_TRUE (callsTo ("start").empty());

    host->handleBrowserSignIn ("google");
    ASSERT_EQ (callsTo ("start").size(), 1u);
    EXPECT_EQ (callsTo ("start")[0].body["provider"].toString(), "google");
    EXPECT_TRUE (host->isBusy());
    EXPECT_EQ (view.last ("teqoBrowserSignInState")->getProperty ("status", {}).toString(), "starting");

    // Cancel works while busy and reports "idle".
    host->handleBrowserSignIn ("cancel");
    EXPECT_FALSE (host->isBusy());
    EXPECT_EQ (view.last ("teqoBrowserSignInState")->getProperty ("status", {}).toString(), "idle");
}

TEST_F (LoginPageHostTest, ResultsThatArriveWhileHiddenAreKeptAndSentAgainLater)
{
    answerProviders (offering ({ "google" }));
    view.visible = false;
    view.sent.clear();

    host->sendResult ("error", "Wrong password.");
    host->handleBrowserSignIn ("google");  // not showing: ignored
    EXPECT_TRUE (view.sent.empty());
    EXPECT_EQ (host->getLastResult()["message"].toString(), "Wrong password.");

    // Shown again without an owner state: the stored providers now, the last result once posted.
    view.visible = true;
    host->handleShown();
    EXPECT_EQ (view.payloadsOf ("teqoBrowserSignInProviders").size(), 1u);
    EXPECT_FALSE (view.last ("teqoSignInResult").has_value());
    drainPosts();
    EXPECT_EQ (lastResult()["message"].toString(), "Wrong password.");

    // With an owner state the result is not sent again: that state carries what the page shows.
    host->authState = [] { return object ({ { "busy", false } }); };
    view.sent.clear();
    host->handleShown();
    drainPosts();
    EXPECT_EQ (view.payloadsOf ("teqoAuthState").size(), 1u);
    EXPECT_FALSE (view.last ("teqoSignInResult").has_value());
}

TEST_F (LoginPageHostTest, AccountActionsOpenTheServicesPagesOrTheOwnersForms)
{
    for (const auto* action : { "website", "terms", "privacy", "support", "other", "Terms" })
        host->openAccountPage (action);
    EXPECT_EQ (openedPages, (std::vector<juce::String> { serviceWebBaseUrl(), serviceWebUrl ("/terms"), serviceWebUrl ("/privacy"),
                                                         serviceWebUrl ("/support") }));

    host->openAccountPage ("signup");
    EXPECT_TRUE (host->isBusy());
    host->openAccountPage ("reset");
    ASSERT_EQ (connectionChecks.size(), 1u) << "busy while the check runs";
    connectionChecks[0].second ("TEQO is unavailable.");
    drainPosts();
    EXPECT_FALSE (host->isBusy());
    EXPECT_EQ (lastResult()["message"].toString(), "You are offline. Connect to the internet and try again.");
    EXPECT_EQ (signUpsOpened, 0);

    host->openAccountPage ("reset");
    connectionChecks[1].first();
    drainPosts();
    EXPECT_EQ (juce::JSON::toString (lastResult(), true), R"({"status": "idle", "message": ""})");
    EXPECT_EQ (resetsOpened, 1);
    EXPECT_FALSE (host->isBusy());
}

TEST_F (LoginPageHostTest, PassesTheFormEventsToTheOwner)
{
    std::vector<juce::var> presentations, submits;
    host->onAuthPresentation = [&] (const juce::var& payload) { presentations.push_back (payload); };
    host->onAuthSubmit = [&] (const juce::var& payload) { submits.push_back (payload); };

    host->handlePresentation (object ({ { "view", "signup" } }));
    host->handleSubmit (object ({ { "action", "reset" } }));
    view.visible = false;
    host->handlePresentation (object ({ { "view", "reset" } }));
    host->handleSubmit (object ({ { "action", "signup" } }));

    EXPECT_EQ (presentations.size(), 2u);
    ASSERT_EQ (submits.size(), 1u) << "a submission needs the page on screen";
    EXPECT_EQ (submits[0]["action"].toString(), "reset");
}

struct AccountStepCase
{
    const char* name;
    juce::String userName, password;
    bool create, automatic;
    juce::String failure;
};

class AccountStepInputs : public ::testing::TestWithParam<AccountStepCase> {};

TEST_P (AccountStepInputs, GiveTheFirstFailingChecksMessage)
{
    const auto& row = GetParam();
    EXPECT_EQ (loginChecks::accountStep (row.userName, row.password, row.create, row.automatic), row.failure);
}

const juce::String checkDetails = "Check your account details and try again.";

INSTANTIATE_TEST_SUITE_P (
    Cases, AccountStepInputs,
    ::testing::Values (
        AccountStepCase { "createTwoCharacters", "ab", "", true, false, "Use at least 3 characters for your username." },
        AccountStepCase { "createAt", "a@", "", true, false, "Choose a username, not an email address." },
        AccountStepCase { "createAtOverLength", repeated ("a", 40) + "@", "", true, false, "Choose a username, not an email address." },
        AccountStepCase { "create40", repeated ("a", 40), "", true, false, {} },
        AccountStepCase { "create41", repeated ("a", 41), "", true, false, checkDetails },
        AccountStepCase { "automaticEmpty", "", "", true, true, {} },
        AccountStepCase { "automatic41", repeated ("a", 41), "", true, true, checkDetails },
        AccountStepCase { "linkEmptyPassword", "singer", "", false, false, checkDetails },
        AccountStepCase { "linkEmptyName", "", "pw", false, false, checkDetails },
        AccountStepCase { "link320", repeated ("a", 320), "pw", false, false, {} },
        AccountStepCase { "link321", repeated ("a", 321), "pw", false, false, checkDetails },
        AccountStepCase { "link512", "singer", repeated ("p", 512), false, false, {} },
        AccountStepCase { "link513", "singer", repeated ("p", 513), false, false, checkDetails },
        AccountStepCase { "create513", "singer", repeated ("p", 513), true, false, checkDetails }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
} // namespace teqo

namespace teqo
{
namespace
{
TEST (LoginPageChannel, EventScriptsAreAsciiAndPageTextsDecodeBack)
{
    const auto zoe = juce::String (juce::CharPointer_UTF8 ("Zo\xc3\xab \xf0\x9f\x8e\xb5 \"quoted\" back\\slash"));
    const auto script = loginPageEventScript ("teqoSignInResult", object ({ { "status", "error" }, { "message", zoe } }));
    for (auto p = script.getCharPointer(); ! p.isEmpty();)
        ASSERT_LT ((int) p.getAndAdvance(), 0x80) << script;
    EXPECT_TRUE (script.startsWith ("window.__JUCE__.backend.emitByBackend(\"teqoSignInResult\","));

    // What the page sends for that text: every character outside printable ASCII, and the
    // backslash, as a UTF-16 escape.
    const juce::String fromPage = "Zo\\u00eb \\ud83c\\udfb5 \"quoted\" back\\u005cslash";
    EXPECT_EQ (decodeLoginPageText (fromPage).toString(), zoe);

    const auto decoded = decodeLoginPageText (object ({ { "username", fromPage }, { "list", juce::Array<juce::var> { fromPage, 3 } }, { "agreed", true } }));
    EXPECT_EQ (decoded["username"].toString(), zoe);
    EXPECT_EQ (decoded["list"][0].toString(), zoe);
    EXPECT_EQ ((int) decoded["list"][1], 3);
    EXPECT_TRUE ((bool) decoded["agreed"]);

    struct Row
    {
        juce::String in, out;
    };
    for (const auto& row : { Row { "a\\u00", "a\\u00" }, Row { "\\uzzzz", "\\uzzzz" }, Row { "\\u", "\\u" }, Row { "x\\", "x\\" },
                             Row { "\\ud83c", juce::String::charToString (0xfffd) }, Row { "\\udfb5a", juce::String::charToString (0xfffd) + "a" },
                             Row { "a\\u0000b", "ab" }, Row { "\\u0041\\u0042", "AB" } })
        EXPECT_EQ (decodeLoginPageText (row.in).toString(), row.out) << row.in;
}
} // namespace
} // namespace teqo
