#include "account/WorkspaceModelDisplay.h"
#include "service/ServiceConfig.h"
#include "tests/account/CatalogueTestSupport.h"
#include "tests/support/FakeService.h"
#include "workspace/RecipeValues.h"

#include <gtest/gtest.h>

#include <mutex>

namespace teqo
{
namespace
{
using test::catalogueClockStart;
using test::jsonLine;
using test::parsedJson;
using PageCallback = WorkspaceModelDisplay::PageCallback;

// A request object in the dispatcher's key order.
juce::var query (int page, const juce::String& sort = "featured", const juce::String& search = {})
{
    auto object = recipe::newObject();
    auto& out = *object.getDynamicObject();
    out.setProperty ("page", page);
    out.setProperty ("pageSize", 24);
    out.setProperty ("search", search);
    out.setProperty ("sort", sort);
    out.setProperty ("tags", "[]");
    return object;
}

// A valid display endpoint reply whose "total" tells replies apart.
juce::var displayReply (int total, const juce::String& more = {})
{
    return parsedJson (R"({"version": 2, "total": )" + juce::String (total) + R"(, "page": 1, "pageSize": 24, "models": [])" + more + "}");
}

juce::var fullList()
{
    return parsedJson (R"({"models": [{"modelName": "b", "modelId": 2, "metadata": {"premiumOpts": ["x"]}}, {"modelName": "a", "modelId": 1}]})");
}

// A transport whose requests the test answers by hand, on its own thread.
struct ScriptedFetcher
{
    struct Call
    {
        juce::String url;
        juce::String body;
        WorkspaceModelDisplay::Completion completion;
    };

    WorkspaceModelDisplay::Fetcher function()
    {
        return [this] (const juce::String& url, const juce::String& body, WorkspaceModelDisplay::Completion completion)
        {
            calls.push_back ({ url, body, std::move (completion) });
        };
    }

    void answer (size_t index, int status, const juce::var& reply) { calls.at (index).completion (status, reply); }

    std::vector<Call> calls;
};

// What the callbacks received, by callback name.
struct Received
{
    PageCallback as (const juce::String& name)
    {
        return [this, name] (const juce::var& page)
        {
            names.add (name);
            pages.push_back (page);
        };
    }

    // The "total" of each page received, -1 for void.
    juce::Array<int> totals() const
    {
        juce::Array<int> result;
        for (const auto& page : pages)
            result.add (page.getDynamicObject() != nullptr ? (int) page["total"] : -1);
        return result;
    }

    juce::StringArray names;
    std::vector<juce::var> pages;
};

struct Display
{
    void ask (const juce::var& request, juce::int64 now, const juce::String& token = {}, bool publicOnly = true, bool busy = false,
              bool refresh = false)
    {
        display.request (request, token, received.as ("result"), refresh, fetcher.function(), publicOnly, busy, received.as ("refreshed"), now);
    }

    // Caches the reply of `total` for the request at `now`.
    void prime (const juce::var& request, juce::int64 now, int total)
    {
        ask (request, now);
        fetcher.answer (fetcher.calls.size() - 1, 200, displayReply (total));
        received = {};
    }

    WorkspaceModelDisplay display;
    ScriptedFetcher fetcher;
    Received received;
};

TEST (ModelDisplayRequests, IdenticalRequestsShareOneFetchAndItsPage)
{
    Display d;
    d.display.request (query (1), {}, d.received.as ("first"), false, d.fetcher.function(), true, false, {}, catalogueClockStart);
    d.display.request (query (1), {}, d.received.as ("second"), false, d.fetcher.function(), true, false, {}, catalogueClockStart);
    ASSERT_EQ (d.fetcher.calls.size(), 1u);
    EXPECT_TRUE (d.received.names.isEmpty());

    d.fetcher.answer (0, 200, displayReply (7));

    EXPECT_EQ (d.received.names, juce::StringArray ("first", "second"));
    EXPECT_EQ (d.received.totals(), juce::Array<int> ({ 7, 7 }));
    EXPECT_EQ (d.received.pages[0].getDynamicObject(), d.received.pages[1].getDynamicObject()) << "one page object for both";
}

struct ModelDisplayFreshnessCase
{
    const char* name;
    juce::int64 age;
    bool busy;
    bool refetched;
};

class ModelDisplayFreshness : public ::testing::TestWithParam<ModelDisplayFreshnessCase> {};

TEST_P (ModelDisplayFreshness, ServesTheCachedPageAtOnceAndRefetchesOnlyAStaleOne)
{
    const auto& c = GetParam();
    Display d;
    d.prime (query (1), catalogueClockStart, 1);

    d.ask (query (1), catalogueClockStart + c.age, {}, true, c.busy);
    EXPECT_EQ (d.received.names, juce::StringArray ("result"));
    EXPECT_EQ (d.received.totals(), juce::Array<int> ({ 1 }));
    ASSERT_EQ (d.fetcher.calls.size(), c.refetched ? 2u : 1u);

    if (c.refetched)
    {
        d.fetcher.answer (1, 200, displayReply (2));
        EXPECT_EQ (d.received.names, juce::StringArray ("result", "refreshed"));
        EXPECT_EQ (d.received.totals(), juce::Array<int> ({ 1, 2 }));
    }
}

INSTANTIATE_TEST_SUITE_P (ModelDisplayRequests, ModelDisplayFreshness,
                          ::testing::Values (ModelDisplayFreshnessCase { "fresh", 299999, false, false },
                                             ModelDisplayFreshnessCase { "stale", 300000, false, true },
                                             ModelDisplayFreshnessCase { "clockBeforeStoredAt", -1, false, true },
                                             ModelDisplayFreshnessCase { "staleWhileBusy", 300000, true, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ModelDisplayRequests, NothingCachedIsFetchedEvenWhileBusyAndRefreshSkipsTheCache)
{
    Display d;
    d.ask (query (1), catalogueClockStart, {}, true, true);
    ASSERT_EQ (d.fetcher.calls.size(), 1u) << "busy, yet nothing to serve";
    d.fetcher.answer (0, 200, displayReply (1));
    EXPECT_EQ (d.received.totals(), juce::Array<int> ({ 1 }));

    d.received = {};
    d.ask (query (1), catalogueClockStart + 10, {}, true, false, true);
    EXPECT_TRUE (d.received.names.isEmpty()) << "no cached page for a refresh";
    ASSERT_EQ (d.fetcher.calls.size(), 2u);
    d.fetcher.answer (1, 200, displayReply (2));
    EXPECT_EQ (d.received.names, juce::StringArray ("result"));
    EXPECT_EQ (d.received.totals(), juce::Array<int> ({ 2 }));
}

TEST (ModelDisplayRequests, AFailedFetchIsNeverCached)
{
    Display d;
    d.ask (query (1), catalogueClockStart);
    d.fetcher.answer (0, 500, displayReply (1));
    EXPECT_EQ (d.received.totals(), juce::Array<int> ({ -1 }));

    d.ask (query (1), catalogueClockStart + 1);
    EXPECT_EQ (d.fetcher.calls.size(), 2u);
}

TEST (ModelDisplayRequests, ANewTokenDropsWaitingCallbacksAndLateAnswers)
{
    Display d;
    d.display.request (query (1), "token-a", d.received.as ("a"), false, d.fetcher.function(), false, false, {}, catalogueClockStart);
    d.display.request (query (1), "token-b", d.received.as ("b"), false, d.fetcher.function(), false, false, {}, catalogueClockStart);
    ASSERT_EQ (d.fetcher.calls.size(), 2u) << "the second account's request fetches for itself";

    d.fetcher.answer (1, 200, displayReply (2));
    d.fetcher.answer (0, 200, displayReply (1));
    EXPECT_EQ (d.received.names, juce::StringArray ("b"));

    d.display.request (query (1), "token-b", d.received.as ("b again"), false, d.fetcher.function(), false, false, {}, catalogueClockStart + 1);
    EXPECT_EQ (d.fetcher.calls.size(), 2u);
    EXPECT_EQ (d.received.totals(), juce::Array<int> ({ 2, 2 })) << "the late answer of the first account was not stored";
}

TEST (ModelDisplayRequests, ClearDropsCacheAndWaitingCallbacks)
{
    Display d;
    d.prime (query (1), catalogueClockStart, 1);
    d.ask (query (2), catalogueClockStart);
    d.display.clear();

    d.fetcher.answer (1, 200, displayReply (2));
    EXPECT_TRUE (d.received.names.isEmpty());

    d.ask (query (1), catalogueClockStart + 1);
    EXPECT_EQ (d.fetcher.calls.size(), 3u);
}

TEST (ModelDisplayRequests, AMissingDisplayEndpointServesEverySortFromTheFullList)
{
    Display d;
    d.ask (query (1), catalogueClockStart);
    d.fetcher.answer (0, 404, {});
    ASSERT_EQ (d.fetcher.calls.size(), 2u);
    EXPECT_EQ (d.fetcher.calls[1].url, serviceApiUrl ("/models/list"));
    EXPECT_TRUE (d.fetcher.calls[1].body.isEmpty()) << "anonymous: a GET";

    d.fetcher.answer (1, 200, fullList());
    ASSERT_EQ (d.received.pages.size(), 1u);
    EXPECT_EQ ((int) d.received.pages[0]["total"], 2);

    for (const auto* sort : { "az", "za", "mics", "favorites" })
        d.ask (query (1, sort), catalogueClockStart + 299999);

    EXPECT_EQ (d.fetcher.calls.size(), 2u) << "every sort built locally while the list is fresh";
    EXPECT_EQ ((int) d.received.pages.back()["models"][0]["modelId"], 1);

    d.ask (query (1, "az"), catalogueClockStart + 300000);
    EXPECT_EQ (d.fetcher.calls.size(), 3u) << "a stale list is fetched again";
}

TEST (ModelDisplayRequests, AMicsSortTheEndpointRefusesIsTheOnlyOneServedFromTheFullList)
{
    Display d;
    d.display.request (query (1, "mics"), "token", d.received.as ("result"), false, d.fetcher.function(), false, false, {}, catalogueClockStart);
    d.fetcher.answer (0, 400, {});
    ASSERT_EQ (d.fetcher.calls.size(), 2u);
    EXPECT_EQ (d.fetcher.calls[1].body, R"({"access_token": "token"})") << "personal: a POST with the token";

    d.fetcher.answer (1, 200, parsedJson (R"({"models": [{"modelName": "mine", "private": true}]})"));
    EXPECT_EQ (d.received.totals(), juce::Array<int> ({ 1 }));

    d.display.request (query (2, "mics"), "token", d.received.as ("result"), false, d.fetcher.function(), false, false, {}, catalogueClockStart);
    EXPECT_EQ (d.fetcher.calls.size(), 2u);
    d.display.request (query (1, "az"), "token", d.received.as ("result"), false, d.fetcher.function(), false, false, {}, catalogueClockStart);
    EXPECT_EQ (d.fetcher.calls.size(), 3u);
}

TEST (ModelDisplayRequests, ASignedInPublicPageWithoutFavouritesIsFetchedAgainAnonymously)
{
    Display d;
    d.ask (query (1, "favorites"), catalogueClockStart, "token");
    ASSERT_EQ (d.fetcher.calls.size(), 1u);
    EXPECT_TRUE (d.fetcher.calls[0].body.endsWith (R"("access_token": "token", "scope": "public"})"));

    d.fetcher.answer (0, 200, displayReply (1, R"(, "favoriteIds": [1])"));
    ASSERT_EQ (d.fetcher.calls.size(), 2u);
    const juce::URL retry (d.fetcher.calls[1].url);
    EXPECT_TRUE (d.fetcher.calls[1].body.isEmpty());
    EXPECT_EQ (retry.getParameterValues()[retry.getParameterNames().indexOf ("sort")], "featured");

    d.fetcher.answer (1, 200, displayReply (2));
    ASSERT_EQ (d.received.pages.size(), 1u);
    EXPECT_EQ ((int) d.received.pages[0]["total"], 2);
    EXPECT_FALSE ((bool) d.received.pages[0]["favoritesSupported"]);

    d.ask (query (1, "favorites"), catalogueClockStart + 1, "token");
    EXPECT_EQ (d.fetcher.calls.size(), 2u) << "cached under the request's own key";

    // A refused favourites sort goes the same way.
    d.ask (query (2, "favorites"), catalogueClockStart, "token");
    d.fetcher.answer (2, 400, {});
    ASSERT_EQ (d.fetcher.calls.size(), 4u);
    EXPECT_TRUE (d.fetcher.calls[3].url.contains ("sort=featured"));
}

TEST (ModelDisplayRequests, ASignedInPublicPageWithFavouritesIsServedAsItCame)
{
    Display d;
    d.ask (query (1), catalogueClockStart, "token");
    d.fetcher.answer (0, 200, displayReply (1, R"(, "favoritesSupported": true, "favoriteIds": [3])"));

    EXPECT_EQ (d.fetcher.calls.size(), 1u);
    EXPECT_TRUE ((bool) d.received.pages.at (0)["favoritesSupported"]);
    EXPECT_EQ (jsonLine (d.received.pages.at (0)["favoriteIds"]), "[3]");
}

struct ModelDisplayLimitCase
{
    const char* name;
    juce::String token;
    bool publicOnly;
    int limit;
};

class ModelDisplayCacheLimit : public ::testing::TestWithParam<ModelDisplayLimitCase> {};

TEST_P (ModelDisplayCacheLimit, EvictsThePageWhoseKeySortsFirst)
{
    const auto& c = GetParam();
    Display d;

    // Pages 1 to limit + 1; the key of page 1 sorts first ("1," before "10,").
    for (int page = 1; page <= c.limit + 1; ++page)
    {
        d.ask (query (page), catalogueClockStart, c.token, c.publicOnly);
        d.fetcher.answer (d.fetcher.calls.size() - 1, 200, displayReply (page));
    }

    const auto fetches = d.fetcher.calls.size();
    d.ask (query (2), catalogueClockStart, c.token, c.publicOnly);
    EXPECT_EQ (d.fetcher.calls.size(), fetches) << "still cached";
    d.ask (query (1), catalogueClockStart, c.token, c.publicOnly);
    EXPECT_EQ (d.fetcher.calls.size(), fetches + 1) << "evicted";
}

INSTANTIATE_TEST_SUITE_P (ModelDisplayRequests, ModelDisplayCacheLimit,
                          ::testing::Values (ModelDisplayLimitCase { "public", {}, true, 40 }, ModelDisplayLimitCase { "personal", "token", false, 8 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// The default transport against the fake service.
class ModelDisplayTransport : public ::testing::Test
{
protected:
    // Waits for the answer of one request made through the default transport.
    struct Answer
    {
        std::mutex lock;
        bool arrived = false;
        int status = -1;
        juce::var reply;

        WorkspaceModelDisplay::Completion completion()
        {
            return [this] (int answeredStatus, const juce::var& answeredReply)
            {
                const std::scoped_lock sl (lock);
                status = answeredStatus;
                reply = answeredReply;
                arrived = true;
            };
        }

        bool wait()
        {
            return test::runMessageLoopUntil ([this]
            {
                const std::scoped_lock sl (lock);
                return arrived;
            }, 20000);
        }
    };

    test::FakeService service;
    test::ScopedServiceEnvironment environment { service };
    BackgroundTaskOwner pool;
};

TEST_F (ModelDisplayTransport, AnAnonymousRequestCarriesEveryKeyAsOneEscapedParameter)
{
    service.on ("GET", "/v2/models/display", test::FakeReply::json (displayReply (3)));
    WorkspaceModelDisplay display;
    std::atomic<int> total { 0 };

    display.request (query (1, "az", "a&b #c=d"), {}, [&total] (const juce::var& page) { total = (int) page["total"]; }, false, {}, true,
                     false, {}, catalogueClockStart);

    ASSERT_TRUE (test::runMessageLoopUntil ([&total] { return total.load() == 3; }));
    const juce::URL sent (service.url (juce::String (service.lastRequest().target)));
    EXPECT_EQ (sent.getParameterNames(), juce::StringArray ({ "page", "pageSize", "search", "sort", "tags" }));
    EXPECT_EQ (sent.getParameterValues(), juce::StringArray ({ "1", "24", "a&b #c=d", "az", "[]" }));
}

TEST_F (ModelDisplayTransport, ASignedInRequestPostsTheQueryWithTokenAndScopeLast)
{
    service.on ("POST", "/v2/models/display", test::FakeReply::json (displayReply (3)));
    WorkspaceModelDisplay display;
    std::atomic<int> total { 0 };

    display.request (query (2), "token", [&total] (const juce::var& page) { total = (int) page["total"]; }, false, {}, false, false, {}, catalogueClockStart);

    ASSERT_TRUE (test::runMessageLoopUntil ([&total] { return total.load() == 3; }));
    const auto sent = service.lastRequest();
    EXPECT_EQ (sent.header ("Content-Type"), "application/json");
    EXPECT_EQ (sent.body, R"({"page": 2, "pageSize": 24, "search": "", "sort": "featured", "tags": "[]", "access_token": "token", "scope": "personal"})");
}

struct ModelDisplayCapCase
{
    const char* name;
    bool post;
    std::size_t bytes;
    bool parsed;
};

class ModelDisplayReplyCaps : public ModelDisplayTransport, public ::testing::WithParamInterface<ModelDisplayCapCase> {};

TEST_P (ModelDisplayReplyCaps, KeepTheStatusOfAnOverlongBody)
{
    const auto& c = GetParam();
    service.on (c.post ? "POST" : "GET", "/cap", test::FakeReply::text (test::paddedModelsReply (c.bytes), 200, "application/json"));
    Answer answer;

    WorkspaceModelDisplay::fetchHttp (service.url ("/cap"), c.post ? "{}" : "", answer.completion());

    ASSERT_TRUE (answer.wait());
    EXPECT_EQ (answer.status, 200);
    EXPECT_EQ (answer.reply["models"].isArray(), c.parsed);
    EXPECT_EQ (juce::String (service.lastRequest().method), c.post ? "POST" : "GET");
}

INSTANTIATE_TEST_SUITE_P (ModelDisplayTransport, ModelDisplayReplyCaps,
                          ::testing::Values (ModelDisplayCapCase { "getAtCap", false, 2097152, true }, ModelDisplayCapCase { "getOverCap", false, 2097153, false },
                                             ModelDisplayCapCase { "postAtCap", true, 14680064, true }, ModelDisplayCapCase { "postOverCap", true, 14680065, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ModelDisplayTransport, AFailedConnectionAndAReplyThatIsNoJsonGiveVoid)
{
    service.on ("GET", "/text", test::FakeReply::text ("not json", 200));
    Answer noJson;
    WorkspaceModelDisplay::fetchHttp (service.url ("/text"), {}, noJson.completion());
    ASSERT_TRUE (noJson.wait());
    EXPECT_EQ (noJson.status, 200);
    EXPECT_TRUE (noJson.reply.isVoid());

    Answer refused;
    WorkspaceModelDisplay::fetchHttp ("https://127.0.0.1:1/closed", {}, refused.completion());
    ASSERT_TRUE (refused.wait());
    EXPECT_EQ (refused.status, 0);
}

TEST (ModelDisplayTransportWithoutPool, ARefusedTaskFailsAtOnce)
{
    ASSERT_EQ (detail::backgroundTaskState().ownerCount, 0) << "no owner of the shared pool may be alive here";
    int status = -1;
    juce::var reply ("untouched");

    WorkspaceModelDisplay::fetchHttp ("https://127.0.0.1:1/never", {}, [&] (int answeredStatus, const juce::var& answeredReply)
    {
        status = answeredStatus;
        reply = answeredReply;
    });

    EXPECT_EQ (status, 0) << "answered at once, on this thread";
    EXPECT_TRUE (reply.isVoid());
}
} // namespace
} // namespace teqo
