#include "account/BrowserSignIn.h"
#include "service/ServiceConfig.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestBrowser.h"
#include "tests/support/TestText.h"
#include "tests/support/TestSupport.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::propertyNamesOf;
using test::parsedJson;
using workspaceJson::object;

const juce::String ellipsis = juce::String::charToString (0x2026);
const juce::String browserSignInUnavailable = "Browser sign-in is unavailable. Sign in with your password or try again.";
const juce::String notFinished = "Could not finish browser sign-in. Start again or sign in with your password.";

// A browser sign-in against the fake service, with the user's browser played by the test.
class BrowserSignInFlow : public ::testing::Test
{
protected:
    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };
    test::SignInBrowser browser { browserAuth::newToken() };
    const juce::String deviceCode = browserAuth::newToken();
    const juce::String browserCode = browserAuth::newToken();
    std::vector<std::pair<juce::String, juce::String>> reports;
    std::vector<double> deadlinesAtReports;

    struct Session
    {
        juce::String userName, accessToken, userId;
        juce::StringArray models;
    };
    std::optional<Session> session;

    double clockMs = 5000000.0;
    int clockReads = 0;
    std::unique_ptr<BrowserSignIn> signIn;

    void SetUp() override { serveStart (startReply()); }

    juce::var startReply() const
    {
        return object ({ { "status", "success" }, { "flow", "pkce-loopback-v1" }, { "device_code", deviceCode },
                         { "browser_code", browserCode }, { "expires_in", 300 }, { "native_account", true },
                         { "account_connection", true } });
    }

    void serveStart (const juce::var& reply, int delayMs = 0)
    {
        service.on ("POST", "/v1/auth/browser/start", [this, reply, delayMs] (const test::RecordedRequest& request)
        {
            browser.serviceStarted (request.json());
            return FakeReply::json (reply).withDelay (delayMs);
        });
    }

    void serve (const std::string& endpoint, FakeReply reply) { service.on ("POST", "/v1/auth/browser/" + endpoint, std::move (reply)); }

    void make (BrowserSignIn::Request request = BrowserSignIn::request, BrowserSignIn::OpenUrl openUrl = {})
    {
        if (! openUrl)
            openUrl = [this] (const juce::URL& address) { return browser.open (address); };

        signIn = std::make_unique<BrowserSignIn> (
            [this] (const juce::String& state, const juce::String& text)
            {
                reports.emplace_back (state, text);
                deadlinesAtReports.push_back (signIn != nullptr ? signIn->deadline() : 0.0);
            },
            [this] (const juce::String& userName, const juce::String& token, const juce::String& uid, const juce::StringArray& models)
            { session = Session { userName, token, uid, models }; },
            std::move (request), std::move (openUrl));
        signIn->environment.clock = [this]
        {
            ++clockReads;
            return clockMs;
        };
    }

    void start (const juce::String& provider = "google") { signIn->start (clientVersion(), clientOperatingSystem(), provider); }

    bool reported (const juce::String& state, int timeoutMs = 10000)
    {
        return test::runMessageLoopUntil ([&] { return lastReport (state).has_value(); }, timeoutMs);
    }

    std::optional<juce::String> lastReport (const juce::String& state) const
    {
        for (auto it = reports.rbegin(); it != reports.rend(); ++it)
            if (it->first == state)
                return it->second;
        return std::nullopt;
    }

    std::vector<test::RecordedRequest> requestsTo (const std::string& endpoint) const
    {
        std::vector<test::RecordedRequest> found;
        for (const auto& request : service.requests())
            if (request.path == "/v1/auth/browser/" + endpoint)
                found.push_back (request);
        return found;
    }

    bool requestsArrive (const std::string& endpoint, std::size_t count)
    {
        return test::runMessageLoopUntil ([&] { return requestsTo (endpoint).size() >= count; });
    }

    // Runs the message loop until the sign-in's timer has read the clock again at least twice,
    // so that a whole tick saw the clock's current value.
    bool ticked()
    {
        const auto reads = clockReads;
        return test::runMessageLoopUntil ([&] { return clockReads >= reads + 2; });
    }

    juce::var session320() const
    {
        return object ({ { "status", "success" }, { "username", "singer" }, { "access_token", "token-1" }, { "uid", "user-1" },
                         { "available_models", parsedJson (R"(["voice-a"])") } });
    }
};

TEST_F (BrowserSignInFlow, SignsInFromStartToTheSessionThroughTheBrowser)
{
    serve ("redeem", FakeReply::json (session320()));
    make();
    start();

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return session.has_value(); }));
    EXPECT_EQ (session->userName, "singer");
    EXPECT_EQ (session->accessToken, "token-1");
    EXPECT_EQ (session->userId, "user-1");
    EXPECT_EQ (session->models, juce::StringArray ("voice-a"));
    EXPECT_FALSE (signIn->isActive());

    using Report = std::pair<juce::String, juce::String>;
    EXPECT_EQ (reports, (std::vector<Report> { { "starting", "" },
                                               { "waiting", "Finish signing in in your browser. TEQO will continue automatically." },
                                               { "exchanging", "Finishing sign-in" + ellipsis } }));

    EXPECT_EQ (browser.openedAddresses(),
               std::vector<juce::String> { service.baseUrl() + "/browser-sign-in#request=" + browserCode });

    // The browser was sent on to the service's completion page.
    const auto answer = browser.answer();
    EXPECT_EQ (answer.status, 303);
    EXPECT_EQ (answer.header ("Location"), (service.baseUrl() + "/browser-sign-in-complete").toStdString());

    // The proof: the verifier belongs to the challenge that the start announced.
    const auto startBody = requestsTo ("start").at (0).json();
    const auto redeem = requestsTo ("redeem").at (0);
    const auto proof = redeem.json();
    EXPECT_EQ (propertyNamesOf (proof), juce::StringArray ({ "device_code", "authorization_code", "code_verifier", "state", "redirect_uri" }));
    EXPECT_EQ (proof["device_code"].toString(), deviceCode);
    EXPECT_TRUE (browserAuth::secret (proof["authorization_code"].toString()));
    EXPECT_EQ (browserAuth::challenge (proof["code_verifier"].toString()), startBody["code_challenge"].toString());
    EXPECT_EQ (proof["state"].toString(), startBody["state"].toString());
    EXPECT_EQ (proof["redirect_uri"].toString(), startBody["redirect_uri"].toString());
    EXPECT_FALSE (redeem.hasHeader ("Authorization"));
    EXPECT_EQ (redeem.header ("Content-Type"), "application/json");
    EXPECT_EQ (redeem.header ("Cache-Control"), "no-store");
}

// The start request of the three ways of starting.
struct StartMode
{
    const char* name;
    bool nativeAccount;
    bool accountConnection;
    std::vector<juce::String> extraKeys;
};

class StartRequests : public BrowserSignInFlow, public ::testing::WithParamInterface<StartMode> {};

TEST_P (StartRequests, CarryTheirKeysInOrder)
{
    const auto connecting = GetParam().accountConnection;
    make (connecting ? BrowserSignIn::Request ([] (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done)
                                               { BrowserSignIn::requestWithSession (endpoint, body, std::move (done), "account-token"); })
                     : BrowserSignIn::Request (BrowserSignIn::request));
    signIn->nativeAccountRequested = GetParam().nativeAccount;
    signIn->accountConnection = connecting;
    start ("apple");

    ASSERT_TRUE (reported ("waiting"));
    const auto request = requestsTo ("start").at (0);
    const auto body = request.json();
    juce::StringArray keys ({ "flow", "plugin_version", "os", "provider", "state", "redirect_uri", "code_challenge", "code_challenge_method" });
    for (const auto& key : GetParam().extraKeys)
        keys.add (key);

    EXPECT_EQ (propertyNamesOf (body), keys);
    EXPECT_EQ (body["flow"].toString(), "pkce-loopback-v1");
    EXPECT_EQ (body["plugin_version"].toString(), "2.0.3");
    EXPECT_EQ (body["os"].toString(), clientOperatingSystem());
    EXPECT_EQ (body["provider"].toString(), "apple");
    EXPECT_TRUE (browserAuth::secret (body["state"].toString()));
    EXPECT_TRUE (body["redirect_uri"].toString().startsWith ("http://127.0.0.1:"));
    EXPECT_TRUE (browserAuth::secret (body["code_challenge"].toString()));
    EXPECT_EQ (body["code_challenge_method"].toString(), "S256");

    for (const auto& key : GetParam().extraKeys)
        EXPECT_TRUE (body[juce::Identifier (key)].isBool() && (bool) body[juce::Identifier (key)]) << key;

    EXPECT_EQ (request.header ("Authorization"), connecting ? "Bearer account-token" : "");
}

INSTANTIATE_TEST_SUITE_P (Modes, StartRequests,
                          ::testing::Values (StartMode { "signInPage", false, false, {} },
                                             StartMode { "nativeAccount", true, false, { "native_account" } },
                                             StartMode { "accountConnection", true, true, { "native_account", "account_connection" } }),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST_F (BrowserSignInFlow, StartsOnlyForTheTwoProvidersAndOnlyOnce)
{
    make();
    for (const auto* provider : { "Google", "github", "" })
        signIn->start ("2.0.3", "os", provider);

    EXPECT_FALSE (signIn->isActive());
    EXPECT_TRUE (reports.empty());

    start();
    const auto deadline = signIn->deadline();
    clockMs += 1000.0;
    start ("apple");
    EXPECT_EQ (signIn->getProvider(), "google");
    EXPECT_EQ (signIn->deadline(), deadline);
    EXPECT_EQ (reports.size(), 1u);
}

// Failures on this computer that end an attempt before the user sees a page.
struct LocalFailure
{
    const char* name;
    int tokensMade;       // tokens that come out right before the random source fails
    bool browserOpens;
    juce::String message;
    bool releasesDeviceCode;
};

class LocalFailures : public BrowserSignInFlow, public ::testing::WithParamInterface<LocalFailure> {};

TEST_P (LocalFailures, EndTheAttemptWithTheirMessage)
{
    make (BrowserSignIn::request, [this] (const juce::URL&) { return GetParam().browserOpens; });
    auto made = std::make_shared<std::atomic<int>> (0);
    signIn->environment.makeToken = [made, good = GetParam().tokensMade]
    { return made->fetch_add (1) < good ? browserAuth::newToken() : juce::String(); };
    start();

    ASSERT_TRUE (reported ("error"));
    EXPECT_EQ (*lastReport ("error"), GetParam().message);
    EXPECT_FALSE (signIn->isActive());

    if (GetParam().releasesDeviceCode)
    {
        ASSERT_TRUE (requestsArrive ("cancel", 1));
        EXPECT_EQ (requestsTo ("cancel").at (0).json()["device_code"].toString(), deviceCode);
    }
    else
    {
        EXPECT_EQ (service.requestCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Causes, LocalFailures,
    ::testing::Values (
        LocalFailure { "noRandomness", 0, true, "Could not prepare secure browser sign-in. Sign in with your password or try again.", false },
        LocalFailure { "noPathToken", 2, true,
                       "Could not open secure browser sign-in on this computer. Sign in with your password or try again.", false },
        LocalFailure { "browserDoesNotOpen", 1000, false, "Could not open your browser. Sign in with your password or try again.", true }),
    [] (const auto& row) { return std::string (row.param.name); });

// Start replies that end the attempt.
struct RefusedStart
{
    const char* name;
    std::function<void (juce::DynamicObject&, const juce::String& deviceCode)> change;
    bool nativeAccount = false;
    bool releasesDeviceCode = true;
};

class RefusedStarts : public BrowserSignInFlow, public ::testing::WithParamInterface<RefusedStart> {};

TEST_P (RefusedStarts, EndTheAttemptAndReleaseAValidDeviceCode)
{
    auto reply = startReply();
    reply.getDynamicObject()->removeProperty ("native_account");
    GetParam().change (*reply.getDynamicObject(), deviceCode);
    serveStart (reply);
    make();
    signIn->nativeAccountRequested = GetParam().nativeAccount;
    start();

    ASSERT_TRUE (reported ("error"));
    EXPECT_EQ (*lastReport ("error"), browserSignInUnavailable);
    EXPECT_FALSE (signIn->isActive());
    EXPECT_TRUE (browser.openedAddresses().empty());

    if (GetParam().releasesDeviceCode)
    {
        ASSERT_TRUE (requestsArrive ("cancel", 1));
        EXPECT_EQ (requestsTo ("cancel").at (0).json()["device_code"].toString(), deviceCode);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Replies, RefusedStarts,
    ::testing::Values (
        RefusedStart { "expiresIn0", [] (auto& reply, auto&) { reply.setProperty ("expires_in", 0); } },
        RefusedStart { "expiresIn301", [] (auto& reply, auto&) { reply.setProperty ("expires_in", 301); } },
        RefusedStart { "expiresInAbsent", [] (auto& reply, auto&) { reply.removeProperty ("expires_in"); } },
        RefusedStart { "deviceCode42", [] (auto& reply, auto& code) { reply.setProperty ("device_code", code.dropLastCharacters (1)); }, false, false },
        RefusedStart { "browserCode42", [] (auto& reply, auto&) { reply.setProperty ("browser_code", browserAuth::newToken().substring (1)); } },
        RefusedStart { "otherFlow", [] (auto& reply, auto&) { reply.setProperty ("flow", "pkce-loopback-v2"); } },
        RefusedStart { "notSuccess", [] (auto& reply, auto&) { reply.setProperty ("status", "pending"); } },
        RefusedStart { "nativeAccountNotConfirmed", [] (auto&, auto&) {}, true }),
    [] (const auto& row) { return std::string (row.param.name); });

// The attempt's time limit: 300 s from the start, the reply's "expires_in", and 60 s from the
// code's arrival unless the account may be created in TEQO.
struct DeadlineCase
{
    const char* name;
    int expiresIn;
    bool nativeAccount;
    double afterReply;  // after the start, whose clock reads 0
    double afterCode;
};

class Deadlines : public BrowserSignInFlow, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P (Deadlines, OnlyEverComeNearer)
{
    auto reply = startReply();
    reply.getDynamicObject()->setProperty ("expires_in", GetParam().expiresIn);
    serveStart (reply);
    serve (GetParam().nativeAccount ? "native/redeem" : "redeem", FakeReply::text ("", 503));
    make();
    signIn->nativeAccountRequested = GetParam().nativeAccount;
    const auto started = clockMs;
    start();
    // The reply and the code arrive a second after the start.
    clockMs += 1000.0;

    ASSERT_TRUE (reported ("exchanging"));
    ASSERT_EQ (reports[1].first, "waiting");
    EXPECT_EQ (deadlinesAtReports[1] - started, GetParam().afterReply);
    EXPECT_EQ (signIn->deadline() - started, GetParam().afterCode);
}

INSTANTIATE_TEST_SUITE_P (Replies, Deadlines,
                          ::testing::Values (DeadlineCase { "expiresIn120", 120, false, 121000.0, 61000.0 },
                                             DeadlineCase { "expiresIn300", 300, false, 300000.0, 61000.0 },
                                             DeadlineCase { "expiresIn30", 30, false, 31000.0, 31000.0 },
                                             DeadlineCase { "nativeAccount", 300, true, 300000.0, 300000.0 }),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST_F (BrowserSignInFlow, EndsWithTheExpiryErrorWhenTheDeadlineIsReached)
{
    make (BrowserSignIn::request, [] (const juce::URL&) { return true; });
    start();
    ASSERT_TRUE (reported ("waiting"));

    clockMs = signIn->deadline() - 1.0;
    ASSERT_TRUE (ticked());
    EXPECT_TRUE (signIn->isActive());

    clockMs = signIn->deadline();
    ASSERT_TRUE (reported ("error"));
    EXPECT_EQ (*lastReport ("error"), "Browser sign-in expired. Start again or sign in with your password.");
    EXPECT_FALSE (signIn->isActive());
    // The service is told to drop the request.
    EXPECT_TRUE (requestsArrive ("cancel", 1));
}

TEST_F (BrowserSignInFlow, RetriesARedeemTwiceAfterTwoAndFourSecondsThenGivesUp)
{
    serve ("redeem", FakeReply::text ("busy", 503));
    make();
    start();
    ASSERT_TRUE (requestsArrive ("redeem", 1));
    ASSERT_TRUE (reported ("exchanging") && test::runMessageLoopUntil ([&] {
        return reports.back().second == "Checking your connection. TEQO will continue automatically.";
    }));

    for (const auto wait : { 2000.0, 4000.0 })
    {
        const auto failedAt = clockMs;
        const auto count = requestsTo ("redeem").size();

        clockMs = failedAt + wait - 1.0;
        ASSERT_TRUE (ticked());
        EXPECT_EQ (requestsTo ("redeem").size(), count);

        clockMs = failedAt + wait;
        ASSERT_TRUE (requestsArrive ("redeem", count + 1));
        ASSERT_TRUE (test::runMessageLoopUntil ([&] {
            return reports.back().first == "error" || reports.back().second.startsWith ("Checking");
        }));
    }

    EXPECT_EQ (requestsTo ("redeem").size(), 3u);
    EXPECT_EQ (reports.back(), std::make_pair (juce::String ("error"), notFinished));
    EXPECT_FALSE (signIn->isActive());
}

// What a redeem reply in sign-in mode leads to.
struct SessionCase
{
    const char* name;
    juce::String userName;
    juce::String accessToken;
    juce::String userId;
    juce::String modelsJson;
    juce::String extraJson;  // further properties of the reply
    juce::String error;      // empty: signed in
    std::vector<juce::String> models {};
    juce::String profileJson {};  // empty: no profile
};

class Sessions : public BrowserSignInFlow, public ::testing::WithParamInterface<SessionCase> {};

TEST_P (Sessions, AreAcceptedOnlyWhole)
{
    const auto& row = GetParam();
    auto reply = object ({ { "status", "success" }, { "username", row.userName }, { "access_token", row.accessToken },
                           { "uid", row.userId }, { "available_models", parsedJson (row.modelsJson) } });

    if (const auto extra = parsedJson (row.extraJson); extra.getDynamicObject() != nullptr)
        for (const auto& property : extra.getDynamicObject()->getProperties())
            reply.getDynamicObject()->setProperty (property.name, property.value);

    serve ("redeem", FakeReply::json (reply));
    make();
    start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return session.has_value() || lastReport ("error").has_value(); }));

    if (row.error.isEmpty())
    {
        ASSERT_TRUE (session.has_value()) << *lastReport ("error");
        EXPECT_EQ (session->accessToken, row.accessToken);
        EXPECT_EQ (std::vector<juce::String> (session->models.begin(), session->models.end()), row.models);
        EXPECT_EQ (juce::JSON::toString (signIn->getProfile(), true), row.profileJson.isEmpty() ? "null" : row.profileJson);
    }
    else
    {
        EXPECT_FALSE (session.has_value());
        EXPECT_EQ (*lastReport ("error"), row.error);
    }

    EXPECT_FALSE (signIn->isActive());
}

const juce::String name320 = juce::String::repeatedString ("n", 320);
const juce::String token512 = juce::String::repeatedString ("t", 512);
const juce::String id256 = juce::String::repeatedString ("i", 256);

INSTANTIATE_TEST_SUITE_P (
    Replies, Sessions,
    ::testing::Values (
        SessionCase { "longestFields", name320, token512, id256, R"(["v"])", "", "", std::vector<juce::String> { "v" } },
        SessionCase { "userName321", name320 + "n", token512, id256, R"(["v"])", "", notFinished },
        SessionCase { "token513", name320, token512 + "t", id256, R"(["v"])", "", notFinished },
        SessionCase { "userId257", name320, token512, id256 + "i", R"(["v"])", "", notFinished },
        SessionCase { "tokenWithControlCharacter", "singer", "tok" + juce::String::charToString (0x01) + "en", "u", R"(["v"])", "", notFinished },
        SessionCase { "tokenWithTab", "singer", "tok\ten", "u", R"(["v"])", "", notFinished },
        SessionCase { "noModels", "singer", "token", "u", "[]", "", notFinished },
        SessionCase { "modelsNotText", "singer", "token", "u", "[1, 2]", "", "Could not sign in. Please try again." },
        SessionCase { "someModelsText", "singer", "token", "u", R"(["a", 7, "b"])", "", "", std::vector<juce::String> { "a", "b" } },
        SessionCase { "needsAccountOutsideNativeMode", "singer", "token", "u", R"(["v"])", R"({"status": "needs_account"})", notFinished },
        SessionCase { "displayName", "singer", "token", "u", R"(["v"])", R"({"display_name": "Ana", "generated_username": true})", "",
                      std::vector<juce::String> { "v" }, R"({"artistName": "Ana", "photo": "", "generatedUsername": true})" },
        SessionCase { "displayNameWithoutGeneratedFlag", "singer", "token", "u", R"(["v"])",
                      R"({"display_name": "Ana", "generated_username": "yes"})", "", std::vector<juce::String> { "v" },
                      R"({"artistName": "Ana", "photo": ""})" },
        SessionCase { "refusedDisplayName", "singer", "token", "u", R"(["v"])", R"({"display_name": "A\u0001na"})", "",
                      std::vector<juce::String> { "v" } }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (BrowserSignInFlow, TheProvidersRefusalEndsTheAttemptAsCanceled)
{
    test::SignInBrowser refusing { {} };
    service.on ("POST", "/v1/auth/browser/start", [&] (const test::RecordedRequest& request)
    {
        refusing.serviceStarted (request.json());
        return FakeReply::json (startReply());
    });
    make (BrowserSignIn::request, [&] (const juce::URL& address) { return refusing.open (address); });
    start();

    ASSERT_TRUE (reported ("error"));
    EXPECT_EQ (*lastReport ("error"), "Browser sign-in was canceled. You can try again.");
    EXPECT_NE (refusing.answer().body.find ("Sign-in canceled"), std::string::npos);
    EXPECT_TRUE (requestsTo ("redeem").empty());
}

TEST_F (BrowserSignInFlow, ACodeBeforeTheStartReplyEndsTheAttempt)
{
    serveStart (startReply(), 1500);
    make();
    start();
    ASSERT_TRUE (requestsArrive ("start", 1));

    const auto startBody = requestsTo ("start").at (0).json();
    const auto url = startBody["redirect_uri"].toString() + "?state=" + startBody["state"].toString() + "&code=" + browserAuth::newToken();
    auto early = std::async (std::launch::async, [url] { return test::sendToLoopback (test::loopbackPort (url), test::browserRequest (url)); });

    ASSERT_TRUE (reported ("error"));
    EXPECT_EQ (*lastReport ("error"), "This sign-in response could not be accepted. Start again from TEQO.");
    EXPECT_EQ (early.get().status, 200);
    // The late start reply is dropped, its device code released.
    ASSERT_TRUE (requestsArrive ("cancel", 1));
    EXPECT_TRUE (browser.openedAddresses().empty());
}

TEST_F (BrowserSignInFlow, ALateStartReplyReleasesItsDeviceCodeOnce)
{
    make();
    signIn->cancel (true);
    EXPECT_EQ (reports, (std::vector<std::pair<juce::String, juce::String>> { { "idle", "" } }));

    serveStart (startReply(), 300);
    start();
    signIn->cancel (true);

    ASSERT_TRUE (requestsArrive ("cancel", 1));
    const auto cancels = requestsTo ("cancel");
    EXPECT_EQ (cancels.size(), 1u);
    EXPECT_EQ (propertyNamesOf (cancels.at (0).json()), juce::StringArray ("device_code"));
    EXPECT_EQ (cancels.at (0).json()["device_code"].toString(), deviceCode);
    EXPECT_TRUE (browser.openedAddresses().empty());
    EXPECT_EQ (reports.back().first, "idle");
}

// The account step of a sign-in whose provider identity has no account yet.
class AccountStep : public BrowserSignInFlow
{
protected:
    const juce::String continuation = browserAuth::newToken();

    void needsAccount (bool canCreate)
    {
        serve ("native/redeem", FakeReply::json (object ({ { "status", "needs_account" }, { "continuation", continuation },
                                                           { "can_create", canCreate }, { "automatic_username", true },
                                                           { "existing_email", true } })));
        make();
        signIn->nativeAccountRequested = true;
        start();
        ASSERT_TRUE (reported ("account"));
    }
};

TEST_F (AccountStep, CreatesTheAccountAfterTheBrowserWasSentBack)
{
    needsAccount (true);
    EXPECT_EQ (*lastReport ("account"), "");
    EXPECT_TRUE (signIn->accountCanBeCreated());
    EXPECT_TRUE (signIn->usernameIsAutomatic());
    EXPECT_FALSE (signIn->emailExists());
    EXPECT_EQ (signIn->getContinuation(), continuation);

    const auto answer = browser.answer();
    EXPECT_EQ (answer.status, 303);
    EXPECT_NE (answer.body.find ("accept the terms and create your account"), std::string::npos);

    serve ("native/finish", FakeReply::json (session320()));
    signIn->finishAccount ("new-singer", "secret", true, true);
    EXPECT_EQ (reports.back(), std::make_pair (juce::String ("exchanging"), "Connecting your account" + ellipsis));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return session.has_value(); }));

    const auto body = requestsTo ("native/finish").at (0).json();
    EXPECT_EQ (propertyNamesOf (body), juce::StringArray ({ "device_code", "authorization_code", "code_verifier", "state", "redirect_uri",
                                                   "continuation", "action", "username", "password", "accepted_terms" }));
    EXPECT_EQ (body["authorization_code"].toString(), "");
    EXPECT_EQ (body["continuation"].toString(), continuation);
    EXPECT_EQ (body["action"].toString(), "create");
    EXPECT_EQ (body["username"].toString(), "new-singer");
    EXPECT_TRUE (body["accepted_terms"].isBool() && (bool) body["accepted_terms"]);
}

struct FinishCase
{
    const char* name;
    FakeReply reply;
    juce::String state;
    juce::String message;
    bool stillActive;
};

class LinkReplies : public AccountStep, public ::testing::WithParamInterface<FinishCase> {};

TEST_P (LinkReplies, KeepTheAccountStepUnlessTheRequestEnded)
{
    needsAccount (false);
    EXPECT_TRUE (signIn->emailExists());
    EXPECT_NE (browser.answer().body.find ("Head back to TEQO to confirm your account."), std::string::npos);

    // Creating is not offered: nothing is sent.
    serve ("native/finish", GetParam().reply);
    signIn->finishAccount ("singer", "secret", true, true);
    signIn->finishAccount ("singer", "secret", false, false);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return reports.back().first != "exchanging"; }));

    EXPECT_EQ (reports.back(), std::make_pair (GetParam().state, GetParam().message));
    EXPECT_EQ (signIn->isActive(), GetParam().stillActive);
    const auto finishes = requestsTo ("native/finish");
    ASSERT_EQ (finishes.size(), 1u);
    EXPECT_EQ (finishes[0].json()["action"].toString(), "link");
}

INSTANTIATE_TEST_SUITE_P (
    Replies, LinkReplies,
    ::testing::Values (
        FinishCase { "conflictWithMessage", FakeReply::json (object ({ { "status", "error" }, { "message", "Wrong password for that account." } }), 409),
                     "account", "Wrong password for that account.", true },
        FinishCase { "refusedWithoutMessage", FakeReply::json (object ({ { "status", "error" } }), 400), "account",
                     "Could not connect your account. Check your details and try again.", true },
        FinishCase { "serverFailure", FakeReply::text ("oops", 500), "account",
                     "Could not connect your account. Check your details and try again.", true },
        FinishCase { "ended", FakeReply::json (object ({ { "status", "error" } }), 410), "error",
                     "This sign-in request has ended. Start again from TEQO.", false }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (BrowserSignInFlow, AContinuationOutsideTheTokenFormEndsTheAttempt)
{
    serve ("native/redeem", FakeReply::json (object ({ { "status", "needs_account" }, { "continuation", "short" } })));
    make();
    signIn->nativeAccountRequested = true;
    start();

    ASSERT_TRUE (reported ("error"));
    EXPECT_EQ (*lastReport ("error"), "Could not verify this sign-in. Start again from TEQO.");
    EXPECT_FALSE (signIn->isActive());
}

// The transport on its own.
struct TransportCase
{
    const char* name;
    std::string endpoint;
    juce::String token;
    FakeReply reply;
    juce::String status;  // the reply object's "status"
    int httpStatus;
    std::string authorization;
};

class Transport : public ::testing::TestWithParam<TransportCase>
{
protected:
    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };
    const BackgroundTaskOwner owner;
};

std::string objectOfSize (std::size_t bytes)
{
    const std::string head = R"({"status":"ok","pad":")";
    return head + std::string (bytes - head.size() - 2, 'x') + "\"}";
}

TEST_P (Transport, HandsOnObjectsOfTheAcceptedStatusesAndOnlySafeTokens)
{
    const auto& row = GetParam();
    service.on ("POST", "/v1/auth/browser/" + row.endpoint, row.reply);

    std::promise<juce::var> replied;
    BrowserSignIn::requestWithSession (row.endpoint, object ({ { "a", 1 } }), [&] (juce::var reply) { replied.set_value (reply); }, row.token);
    const auto reply = replied.get_future().get();

    EXPECT_EQ (reply["status"].toString(), row.status);
    EXPECT_TRUE (reply["http_status"].isInt());
    EXPECT_EQ ((int) reply["http_status"], row.httpStatus);
    ASSERT_EQ (service.requestCount(), 1u);
    EXPECT_EQ (service.lastRequest().header ("Authorization"), row.authorization);
    EXPECT_EQ (service.lastRequest().body, R"({"a": 1})");
}

INSTANTIATE_TEST_SUITE_P (
    Replies, Transport,
    ::testing::Values (
        TransportCase { "bodyAtTheCap", "options", "", FakeReply::text (objectOfSize (16384), 200, "application/json"), "ok", 200, "" },
        TransportCase { "bodyOverTheCap", "options", "", FakeReply::text (objectOfSize (16385), 200, "application/json"), "network_error", 0, "" },
        TransportCase { "notFoundWithObject", "options", "", FakeReply::json (object ({ { "status", "missing" } }), 404), "missing", 404, "" },
        TransportCase { "serverError", "options", "", FakeReply::json (object ({ { "status", "success" } }), 500), "network_error", 500, "" },
        TransportCase { "notAnObject", "options", "", FakeReply::text ("[1, 2]", 200, "application/json"), "network_error", 200, "" },
        TransportCase { "notJson", "options", "", FakeReply::text ("<html>", 200, "text/html"), "network_error", 200, "" },
        TransportCase { "tokenOnStart", "start", "tok-1", FakeReply::json (object ({ { "status", "s" } })), "s", 200, "Bearer tok-1" },
        TransportCase { "tokenOnNativeFinish", "native/finish", "tok-1", FakeReply::json (object ({ { "status", "s" } })), "s", 200, "Bearer tok-1" },
        TransportCase { "noTokenOnRedeem", "redeem", "tok-1", FakeReply::json (object ({ { "status", "s" } })), "s", 200, "" },
        TransportCase { "noTokenWithLineFeed", "start", "tok\n1", FakeReply::json (object ({ { "status", "s" } })), "s", 200, "" },
        TransportCase { "noTokenWithControlCharacter", "start", "tok" + juce::String::charToString (0x7f), FakeReply::json (object ({ { "status", "s" } })),
                        "s", 200, "" },
        TransportCase { "noTokenOver512", "start", juce::String::repeatedString ("t", 513), FakeReply::json (object ({ { "status", "s" } })), "s", 200,
                        "" }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
} // namespace teqo
