#include "account/AccountConnections.h"
#include "account/BrowserSignInReplies.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestBrowser.h"
#include "tests/support/TestSupport.h"
#include "workspace/WorkspaceJson.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <map>

namespace teqo
{
namespace
{
using workspaceJson::object;

juce::String photoText()
{
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics (image).fillAll (juce::Colours::teal);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
}

juce::var connectionRecord (const char* provider, bool connected, const juce::String& photo = {})
{
    return object ({ { "provider", provider }, { "connected", connected }, { "photo", photo } });
}

juce::var listReply (const juce::String& uid, juce::Array<juce::var> providers)
{
    return object ({ { "status", "success" }, { "uid", uid }, { "account_connection", true }, { "providers", providers } });
}

// The browser sign-in endpoints played in process: replies queued per endpoint, requests
// recorded; the start request is shown to the browser that plays the user.
class ScriptedEndpoints
{
public:
    explicit ScriptedEndpoints (test::SignInBrowser& userBrowser) : browser (userBrowser) {}

    void queue (const juce::String& endpoint, juce::var reply) { replies[endpoint].push_back (reply); }

    BrowserSignIn::Request transport()
    {
        return [this] (const juce::String& endpoint, const juce::var& body, std::function<void (juce::var)> done)
        {
            sent.emplace_back (endpoint, body);

            if (endpoint == "start")
                browser.serviceStarted (body);

            auto& pending = replies[endpoint];
            auto reply = object ({ { "status", "network_error" }, { "http_status", 0 } });

            if (endpoint == "start")
                reply = startReply (body);
            else if (! pending.empty())
            {
                reply = pending.front();
                pending.pop_front();
            }

            done (reply);
        };
    }

    std::vector<juce::var> bodiesTo (const juce::String& endpoint) const
    {
        std::vector<juce::var> bodies;
        for (const auto& [name, body] : sent)
            if (name == endpoint)
                bodies.push_back (body);
        return bodies;
    }

private:
    static juce::var startReply (const juce::var& body)
    {
        return object ({ { "status", "success" }, { "flow", "pkce-loopback-v1" }, { "native_account", true },
                         { "account_connection", body["account_connection"] }, { "device_code", browserAuth::newToken() },
                         { "browser_code", browserAuth::newToken() }, { "expires_in", 300 }, { "http_status", 200 } });
    }

    test::SignInBrowser& browser;
    std::map<juce::String, std::deque<juce::var>> replies;
    std::vector<std::pair<juce::String, juce::var>> sent;
};

class LinkedProviders : public ::testing::Test
{
public:
    const test::ScopedServiceEnvironment environment { "https://api.teqo.test", "https://teqo.test", "" };
    test::SignInBrowser browser { browserAuth::newToken() };
    ScriptedEndpoints endpoints { browser };
    std::vector<std::function<void (int, juce::var)>> reads;
    int changes = 0;
    double clockMs = 1000.0;
    std::unique_ptr<AccountConnections> connections;

    void make (const juce::String& userId = {})
    {
        connections = std::make_unique<AccountConnections> (
            "singer", userId, "token-1", [this] { ++changes; },
            [this] (std::function<void (int, juce::var)> done) { reads.push_back (std::move (done)); }, endpoints.transport(),
            [this] (const juce::URL& address) { return browser.open (address); }, false);
        connections->signInEnvironment.clock = [this] { return clockMs; };
    }

    // Answers the latest read and lets its outcome land.
    void answerRead (int status, const juce::var& reply)
    {
        ASSERT_FALSE (reads.empty());
        auto done = reads.back();
        std::thread ([done, status, reply] { done (status, reply); }).join();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! (bool) connections->snapshot()["loading"]; }));
    }

    void listed (juce::Array<juce::var> providers, const juce::String& uid = "user-1")
    {
        connections->refresh();
        answerRead (200, listReply (uid, providers));
    }

    juce::var state() const { return connections->snapshot(); }

    bool phaseIs (const juce::String& phase)
    {
        return test::runMessageLoopUntil ([&] { return state()["phase"].toString() == phase; });
    }

    // Starts linking Google, up to the account step the service asks for.
    void untilAccountStep (bool appleLinked)
    {
        make ("user-1");
        juce::Array<juce::var> providers { connectionRecord ("google", false) };
        if (appleLinked)
            providers.add (connectionRecord ("apple", true));
        listed (providers);

        endpoints.queue ("native/redeem", object ({ { "status", "needs_account" }, { "continuation", browserAuth::newToken() },
                                                   { "can_create", false } }));
        connections->start ("google", "2.0.3", "test-os");
        ASSERT_TRUE (phaseIs ("account"));
    }
};

// What a read reply does to the list.
struct ConnectionsReadCase
{
    const char* name;
    int status;
    std::function<juce::var()> reply;
    bool listShownBefore;
    bool supported;
    std::vector<juce::String> providers;
    juce::String message {};
};

class ProviderReads : public LinkedProviders, public ::testing::WithParamInterface<ConnectionsReadCase> {};

// The list as "google+" (connected) or "apple-" (not connected) names.
std::vector<juce::String> providersOf (const juce::var& snapshot)
{
    std::vector<juce::String> names;
    if (const auto* records = snapshot["providers"].getArray())
        for (const auto& entry : *records)
            names.push_back (entry["provider"].toString() + ((bool) entry["connected"] ? "+" : "-"));
    return names;
}

TEST_P (ProviderReads, SetTheListOrKeepItAsTheStatusSays)
{
    const auto& row = GetParam();
    make();

    if (row.listShownBefore)
        listed ({ connectionRecord ("google", true), connectionRecord ("apple", false) });

    connections->refresh();
    EXPECT_TRUE ((bool) state()["loading"]);
    const auto reply = row.reply();
    answerRead (row.status, reply);

    const auto snapshot = state();
    EXPECT_TRUE ((bool) snapshot["loaded"]);
    EXPECT_EQ ((bool) snapshot["supported"], row.supported);
    EXPECT_EQ (providersOf (snapshot), row.providers);
    EXPECT_EQ (snapshot["message"].toString(), row.message);
    EXPECT_EQ (snapshot["phase"].toString(), "idle");

    if (row.supported && ! row.listShownBefore)
    {
        EXPECT_EQ (connections->getUserId(), reply["uid"].toString());
    }
}

const juce::String uid129 = juce::String::repeatedString ("u", 129);

INSTANTIATE_TEST_SUITE_P (
    Replies, ProviderReads,
    ::testing::Values (
        ConnectionsReadCase { "oneRecord", 200, [] { return listReply ("user-1", { connectionRecord ("google", true) }); }, false, true, std::vector<juce::String> { "google+" } },
        ConnectionsReadCase { "noRecords", 200, [] { return listReply ("user-1", {}); }, false, true, {} },
        ConnectionsReadCase { "withPhoto", 200, [] { return listReply ("user-1", { connectionRecord ("apple", false, photoText()) }); }, false, true,
                   std::vector<juce::String> { "apple-" } },
        ConnectionsReadCase { "threeRecords", 200,
                   [] { return listReply ("user-1", { connectionRecord ("google", true), connectionRecord ("apple", true), connectionRecord ("google", false) }); }, false, false, {} },
        ConnectionsReadCase { "duplicate", 200, [] { return listReply ("user-1", { connectionRecord ("google", true), connectionRecord ("google", false) }); }, false, false, {} },
        ConnectionsReadCase { "otherProvider", 200, [] { return listReply ("user-1", { connectionRecord ("github", true) }); }, false, false, {} },
        ConnectionsReadCase { "connectedAsText", 200,
                   [] { return listReply ("user-1", { object ({ { "provider", "google" }, { "connected", "true" }, { "photo", "" } }) }); }, false, false,
                   {} },
        ConnectionsReadCase { "photoNotAPng", 200, [] { return listReply ("user-1", { connectionRecord ("google", true, "data:image/png;base64,AAAA") }); }, false, false,
                   {} },
        ConnectionsReadCase { "uid128", 200, [] { return listReply (uid129.dropLastCharacters (1), {}); }, false, true, {} },
        ConnectionsReadCase { "uid129", 200, [] { return listReply (uid129, {}); }, false, false, {} },
        ConnectionsReadCase { "uidWithLineBreak", 200, [] { return listReply ("user\n1", {}); }, false, false, {} },
        ConnectionsReadCase { "uidNotText", 200, [] { return object ({ { "status", "success" }, { "uid", 42 }, { "account_connection", true },
                                                          { "providers", juce::Array<juce::var>() } }); }, false, false, {} },
        ConnectionsReadCase { "notLinkable", 200, [] { return object ({ { "status", "success" }, { "uid", "user-1" }, { "providers", juce::Array<juce::var>() } }); },
                   false, false, {} },
        ConnectionsReadCase { "notFound", 404, [] { return juce::var(); }, true, false, {} },
        ConnectionsReadCase { "methodNotAllowed", 405, [] { return juce::var(); }, true, false, {} },
        ConnectionsReadCase { "serverErrorKeepsTheList", 500, [] { return juce::var(); }, true, true, std::vector<juce::String> { "google+", "apple-" },
                   "Your connections could not load. Try again." },
        ConnectionsReadCase { "noReplyKeepsTheList", 0, [] { return juce::var(); }, true, true, std::vector<juce::String> { "google+", "apple-" },
                   "Your connections could not load. Try again." },
        ConnectionsReadCase { "serverErrorWithoutList", 500, [] { return juce::var(); }, false, false, {} },
        ConnectionsReadCase { "anotherUser", 200, [] { return listReply ("user-2", { connectionRecord ("google", true) }); }, true, false, {} }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LinkedProviders, AReadOvertakenByAnotherIsDropped)
{
    make();
    connections->refresh();
    auto first = reads.back();
    connections->cancel();
    connections->refresh();
    ASSERT_EQ (reads.size(), 2u);

    std::thread ([first] { first (200, listReply ("user-1", { connectionRecord ("apple", true) })); }).join();
    // Posted calls run in order: the first read's reply came and went before the second's.
    answerRead (200, listReply ("user-1", { connectionRecord ("google", true) }));
    EXPECT_EQ (providersOf (state()), (std::vector<juce::String> { "google+" }));
}

TEST_F (LinkedProviders, ConnectingRereadsTheListAndOffersTheProvidersPhoto)
{
    make ("user-1");
    listed ({ connectionRecord ("google", false), connectionRecord ("apple", true) });

    endpoints.queue ("native/redeem", object ({ { "status", "success" }, { "connected_provider", "google" }, { "http_status", 200 } }));
    connections->start ("google", "2.0.3", "test-os");
    EXPECT_EQ (state()["phase"].toString(), "starting");

    ASSERT_TRUE (phaseIs ("connected"));
    EXPECT_EQ (state()["message"].toString(), "Google connected.");
    EXPECT_EQ (providersOf (state()), (std::vector<juce::String> { "google+", "apple+" }));
    EXPECT_EQ (browser.answer().status, 303);

    // The start carried both modes; the redeem is the native one.
    const auto start = endpoints.bodiesTo ("start").at (0);
    EXPECT_TRUE ((bool) start["account_connection"] && (bool) start["native_account"]);
    EXPECT_EQ (start["os"].toString(), "test-os");
    EXPECT_EQ (endpoints.bodiesTo ("native/redeem").size(), 1u);

    // The reread that follows brings the photo, which is offered.
    ASSERT_EQ (reads.size(), 2u);
    const auto photo = photoText();
    answerRead (200, listReply ("user-1", { connectionRecord ("google", true, photo), connectionRecord ("apple", true) }));

    const auto offer = state()["photoOffer"];
    EXPECT_EQ (offer["provider"].toString(), "google");
    EXPECT_EQ (offer["photo"].toString(), photo);
    EXPECT_TRUE (offer["fromConnection"].isBool() && (bool) offer["fromConnection"]);

    connections->dismissPhoto();
    EXPECT_TRUE (state()["photoOffer"].isVoid());
}

// How the connect sign-in's failures read on the page.
struct ConnectFailure
{
    const char* name;
    std::function<void (LinkedProviders&, ScriptedEndpoints&, AccountConnections&, double& clock)> run;
    juce::String phase;
    juce::String message;
};

class ConnectFailures : public LinkedProviders, public ::testing::WithParamInterface<ConnectFailure> {};

TEST_P (ConnectFailures, ShowTheirOwnWords)
{
    make ("user-1");
    listed ({ connectionRecord ("google", false), connectionRecord ("apple", true) });
    GetParam().run (*this, endpoints, *connections, clockMs);

    ASSERT_TRUE (phaseIs (GetParam().phase)) << state()["phase"].toString();
    EXPECT_EQ (state()["message"].toString(), GetParam().message);
}

void needsAccount (ScriptedEndpoints& endpoints)
{
    endpoints.queue ("native/redeem", object ({ { "status", "needs_account" }, { "continuation", browserAuth::newToken() } }));
}

INSTANTIATE_TEST_SUITE_P (
    Reports, ConnectFailures,
    ::testing::Values (
        ConnectFailure { "otherAccount",
                         [] (auto&, auto& endpoints, auto& connections, auto&)
                         {
                             endpoints.queue ("native/redeem", object ({ { "status", "conflict" }, { "http_status", 409 } }));
                             connections.start ("google", "2.0.3", "os");
                         },
                         "error", "That provider is already connected to a different TEQO account." },
        ConnectFailure { "notConfirmed",
                         [] (auto&, auto& endpoints, auto& connections, auto&)
                         {
                             endpoints.queue ("native/redeem", object ({ { "status", "success" }, { "connected_provider", "apple" } }));
                             connections.start ("google", "2.0.3", "os");
                         },
                         "error", "Could not connect your account. Try again." },
        ConnectFailure { "expired",
                         [] (auto& fixture, auto&, auto& connections, auto& clock)
                         {
                             needsAccount (fixture.endpoints);
                             connections.start ("google", "2.0.3", "os");
                             ASSERT_TRUE (fixture.phaseIs ("account"));
                             clock += 300000.0;
                         },
                         "error", "This connection expired. Try again." },
        ConnectFailure { "requestEnded",
                         [] (auto& fixture, auto& endpoints, auto& connections, auto&)
                         {
                             needsAccount (endpoints);
                             endpoints.queue ("native/finish", object ({ { "status", "gone" }, { "http_status", 410 } }));
                             connections.start ("google", "2.0.3", "os");
                             ASSERT_TRUE (fixture.phaseIs ("account"));
                             connections.confirmPassword ("secret");
                         },
                         "error", "This connection expired. Try again." },
        ConnectFailure { "accountStep",
                         [] (auto&, auto& endpoints, auto& connections, auto&)
                         {
                             needsAccount (endpoints);
                             connections.start ("google", "2.0.3", "os");
                         },
                         "account", "" },
        ConnectFailure { "wrongPassword",
                         [] (auto& fixture, auto& endpoints, auto& connections, auto&)
                         {
                             needsAccount (endpoints);
                             endpoints.queue ("native/finish", object ({ { "status", "error" }, { "message", "Wrong password." }, { "http_status", 401 } }));
                             connections.start ("google", "2.0.3", "os");
                             ASSERT_TRUE (fixture.phaseIs ("account"));
                             connections.confirmPassword ("secret");
                             ASSERT_TRUE (fixture.phaseIs ("exchanging"));
                         },
                         "account", "Could not verify your account. Try again." }),
    [] (const auto& row) { return std::string (row.param.name); });

// The account step answered by signing in with another linked provider.
struct VerifyCase
{
    const char* name;
    juce::String userName;
    juce::String userId;
    juce::String phase;
    juce::String message;
};

class VerifySignIns : public LinkedProviders, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P (VerifySignIns, ConfirmTheAccountOnlyWithTheSameAccount)
{
    untilAccountStep (true);
    const auto verifiedToken = juce::String ("apple-session-token");
    endpoints.queue ("native/redeem", object ({ { "status", "success" }, { "username", GetParam().userName }, { "access_token", verifiedToken },
                                               { "uid", GetParam().userId }, { "available_models", juce::Array<juce::var> { "v" } } }));
    endpoints.queue ("native/finish", object ({ { "status", "success" }, { "connected_provider", "google" } }));

    connections->verifyWith ("apple");
    EXPECT_EQ (state()["phase"].toString(), "verifying");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return state()["phase"].toString() != "verifying"
                                                         && state()["phase"].toString() != "starting"
                                                         && state()["phase"].toString() != "waiting"
                                                         && state()["phase"].toString() != "exchanging"; }));

    EXPECT_EQ (state()["phase"].toString(), GetParam().phase);
    EXPECT_EQ (state()["message"].toString(), GetParam().message);

    const auto finishes = endpoints.bodiesTo ("native/finish");

    if (GetParam().phase == "connected")
    {
        ASSERT_EQ (finishes.size(), 1u);
        EXPECT_EQ (finishes[0]["action"].toString(), "confirm");
        EXPECT_EQ (finishes[0]["confirmation_token"].toString(), verifiedToken);
    }
    else
    {
        // The connect sign-in still waits in its account step: the password may follow.
        EXPECT_TRUE (finishes.empty());
        connections->confirmPassword ("secret");
        EXPECT_EQ (endpoints.bodiesTo ("native/finish").size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Accounts, VerifySignIns,
    ::testing::Values (VerifyCase { "sameAccount", "singer", "user-1", "connected", "Google connected." },
                       VerifyCase { "otherUserName", "someone", "user-1", "account",
                                    "Choose the provider account already connected to this TEQO account." },
                       VerifyCase { "otherUserId", "singer", "user-2", "account",
                                    "Choose the provider account already connected to this TEQO account." }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LinkedProviders, VerifyingNeedsAnotherLinkedProvider)
{
    untilAccountStep (false);
    connections->verifyWith ("apple");   // not linked
    connections->verifyWith ("google");  // the provider being linked
    EXPECT_EQ (state()["phase"].toString(), "account");
    EXPECT_TRUE (endpoints.bodiesTo ("start").size() == 1u);

    // And a password of 513 characters is not sent.
    connections->confirmPassword (juce::String::repeatedString ("p", 513));
    connections->confirmPassword ({});
    EXPECT_TRUE (endpoints.bodiesTo ("native/finish").empty());
}

TEST_F (LinkedProviders, StartsOnlyForAListedProviderOfASupportedAccount)
{
    make ("user-1");
    connections->start ("google", "2.0.3", "os");  // nothing read yet
    listed ({ connectionRecord ("apple", true) });
    connections->start ("google", "2.0.3", "os");  // not listed
    EXPECT_TRUE (endpoints.bodiesTo ("start").empty());
    EXPECT_EQ (state()["phase"].toString(), "idle");

    // A linked provider without a photo offers nothing; one with "connected" false is not available.
    connections->previewPhoto ("apple", false);
    EXPECT_TRUE (state()["photoOffer"].isVoid());
    EXPECT_TRUE (connections->available ("apple"));
    EXPECT_FALSE (connections->available ("google"));
}

TEST_F (LinkedProviders, CancelEndsTheAttemptAndReleasesItsDeviceCode)
{
    untilAccountStep (false);
    connections->cancel();

    EXPECT_EQ (state()["phase"].toString(), "idle");
    EXPECT_EQ (state()["message"].toString(), "Connection canceled.");
    const auto cancels = endpoints.bodiesTo ("cancel");
    ASSERT_EQ (cancels.size(), 1u);
    EXPECT_TRUE (browserAuth::secret (cancels[0]["device_code"].toString()));
}

// The read request itself, against the fake service.
class ProviderReadRequest : public ::testing::Test
{
protected:
    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };
    const BackgroundTaskOwner owner;

    std::pair<int, juce::var> read (const juce::String& token)
    {
        std::promise<std::pair<int, juce::var>> result;
        AccountConnections::read (token, false, [&] (int status, juce::var reply) { result.set_value ({ status, reply }); });
        return result.get_future().get();
    }
};

TEST_F (ProviderReadRequest, PostsTheTestFlagWithTheToken)
{
    service.on ("POST", "/v1/auth/social/connections", test::FakeReply::json (listReply ("user-1", { connectionRecord ("google", true) })));
    const auto [status, reply] = read ("token-1");

    EXPECT_EQ (status, 200);
    EXPECT_EQ (reply["uid"].toString(), "user-1");
    const auto request = service.lastRequest();
    EXPECT_EQ (request.body, R"({"private_test": false})");
    EXPECT_EQ (request.header ("Authorization"), "Bearer token-1");
    EXPECT_EQ (request.header ("Content-Type"), "application/json");
    EXPECT_EQ (request.header ("Cache-Control"), "no-store");
}

TEST_F (ProviderReadRequest, ATokenUnfitForAHeaderSendsNothing)
{
    for (const auto& token : { juce::String(), juce::String ("tok\r\nX-Injected: 1"), "tok" + juce::String::charToString (0x85) })
    {
        const auto [status, reply] = read (token);
        EXPECT_EQ (status, 0);
        EXPECT_TRUE (reply.isVoid());
    }

    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (ProviderReadRequest, ABodyOverTheCapIsNoReply)
{
    service.on ("POST", "/v1/auth/social/connections", test::FakeReply::ofSize (browserSignIn::connectionsReplyCap + 1));
    const auto [status, reply] = read ("token-1");
    EXPECT_TRUE (reply.isVoid());
    EXPECT_EQ (status, 0);
}
} // namespace
} // namespace teqo
