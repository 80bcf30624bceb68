#include "account/WorkspaceCatalogue.h"
#include "account/WorkspacePublicCatalog.h"
#include "tests/account/CataloguePageHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace teqo
{
namespace
{
using test::catalogueClockStart;
using test::jsonLine;
using test::parsedJson;

constexpr auto failureText = "Your voice library could not load. Try again when you are connected.";
constexpr auto personalFailureText = "Your personal voices could not load. Try refreshing your library.";

// A public catalogue load whose completions the test calls by hand.
struct ScriptedLoad
{
    WorkspacePublicCatalog::Fetch function()
    {
        return [this] (WorkspacePublicCatalog::Completion completion) { pending.push_back (std::move (completion)); };
    }

    std::vector<WorkspacePublicCatalog::Completion> pending;
};

struct CatalogueView
{
    juce::var models;
    bool loading = false;
    juce::int64 loadedAt = 0;
    std::uint64_t revision = 0;
    juce::String error;
};

CatalogueView viewOf (const WorkspacePublicCatalog& catalogue)
{
    const auto& state = *catalogue.sharedState();
    const RankedCriticalSection::ScopedLockType lock (state.lock);
    return { state.models.clone(), state.loading, state.loadedAt, state.revision, state.error };
}

juce::var oneModel()
{
    return parsedJson (R"({"models": [{"modelName": "Alto", "modelId": 1}]})");
}

TEST (PublicCatalogue, ALoadInFlightServesEveryLaterCallerEvenAForcedOne)
{
    WorkspacePublicCatalog catalogue;
    ScriptedLoad load;

    catalogue.load (false, load.function(), catalogueClockStart);
    catalogue.load (true, load.function(), catalogueClockStart);

    EXPECT_EQ (load.pending.size(), 1u);
    EXPECT_TRUE (viewOf (catalogue).loading);
    EXPECT_EQ (viewOf (catalogue).revision, 1u);

    load.pending[0] (true, oneModel());
    const auto loaded = viewOf (catalogue);
    EXPECT_FALSE (loaded.loading);
    EXPECT_EQ (loaded.revision, 2u);
    EXPECT_EQ (loaded.loadedAt, catalogueClockStart);
    EXPECT_EQ (loaded.models[0]["modelName"].toString(), "Alto");
}

struct CatalogueFreshnessCase
{
    const char* name;
    juce::int64 age;
    bool force;
    bool fetches;
};

class PublicCatalogueFreshness : public ::testing::TestWithParam<CatalogueFreshnessCase> {};

TEST_P (PublicCatalogueFreshness, LoadsAgainOnlyWhenStaleOrForced)
{
    const auto& c = GetParam();
    WorkspacePublicCatalog catalogue;
    ScriptedLoad load;
    catalogue.load (false, load.function(), catalogueClockStart);
    load.pending[0] (true, oneModel());

    catalogue.load (c.force, load.function(), catalogueClockStart + c.age);
    EXPECT_EQ (load.pending.size(), c.fetches ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P (PublicCatalogue, PublicCatalogueFreshness,
                          ::testing::Values (CatalogueFreshnessCase { "fresh", 299999, false, false },
                                             CatalogueFreshnessCase { "stale", 300000, false, true },
                                             CatalogueFreshnessCase { "clockBeforeTheLoad", -1, false, true },
                                             CatalogueFreshnessCase { "forced", 1, true, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PublicCatalogue, AFailureKeepsTheListAndItsFreshnessAndSaysWhy)
{
    WorkspacePublicCatalog catalogue;
    ScriptedLoad load;
    catalogue.load (false, load.function(), catalogueClockStart);
    load.pending[0] (true, oneModel());

    catalogue.load (true, load.function(), catalogueClockStart + 10);
    load.pending[1] (false, {});

    const auto failed = viewOf (catalogue);
    EXPECT_EQ (failed.revision, 4u) << "two more for the failed load";
    EXPECT_EQ (failed.error, failureText);
    EXPECT_EQ (failed.loadedAt, catalogueClockStart);
    EXPECT_EQ (failed.models[0]["modelName"].toString(), "Alto");

    catalogue.load (false, load.function(), catalogueClockStart + 20);
    EXPECT_EQ (load.pending.size(), 2u) << "still fresh from the last success";

    catalogue.load (true, load.function(), catalogueClockStart + 30);
    EXPECT_EQ (viewOf (catalogue).error, "") << "a new load empties the message";
}

TEST (PublicCatalogue, AnswersThePageOnlyWhenItsRevisionMoved)
{
    WorkspacePublicCatalog catalogue;
    ScriptedLoad load;
    catalogue.load (false, load.function(), catalogueClockStart);

    EXPECT_EQ (jsonLine (catalogue.pageObject (-1)), R"({"version": 1, "revision": 1, "models": [], "loading": true, "error": ""})");
    EXPECT_TRUE (catalogue.pageObject (1).isVoid());

    load.pending[0] (true, oneModel());
    EXPECT_EQ (catalogue.pageObject (1)["revision"], juce::var (2));
}

TEST (PublicCatalogue, WithoutAPoolTheBuiltInRequestFailsAtOnce)
{
    ASSERT_EQ (detail::backgroundTaskState().ownerCount, 0) << "no owner of the shared pool may be alive here";
    WorkspacePublicCatalog catalogue;

    catalogue.load (false, {}, catalogueClockStart);

    const auto failed = viewOf (catalogue);
    EXPECT_FALSE (failed.loading) << "a refused request must not leave the catalogue loading for ever";
    EXPECT_EQ (failed.error, failureText);
    EXPECT_EQ (failed.revision, 2u);

    catalogue.load (false, {}, catalogueClockStart);
    EXPECT_EQ (viewOf (catalogue).revision, 4u) << "and the next load is not refused";
}

struct CatalogueBodyCase
{
    const char* name;
    std::size_t bytes;
    bool loaded;
};

class PublicCatalogueReplies : public ::testing::TestWithParam<CatalogueBodyCase> {};

TEST_P (PublicCatalogueReplies, AreReadUpToTwoMebibytes)
{
    const auto& c = GetParam();
    test::FakeService service;
    test::ScopedServiceEnvironment environment (service);
    service.on ("GET", "/models/list", test::FakeReply::text (test::paddedModelsReply (c.bytes), 200, "application/json"));
    BackgroundTaskOwner pool;
    WorkspacePublicCatalog catalogue;

    EXPECT_TRUE (provideWorkspaceCatalog (catalogue, -1, catalogueClockStart).isObject());
    ASSERT_TRUE (test::runMessageLoopUntil ([&catalogue] { return ! viewOf (catalogue).loading; }, 20000));

    const auto done = viewOf (catalogue);
    EXPECT_EQ (done.error, c.loaded ? "" : failureText);
    EXPECT_EQ (done.loadedAt, c.loaded ? catalogueClockStart : 0);
    const auto sent = service.lastRequest();
    EXPECT_TRUE (sent.body.empty());
    EXPECT_FALSE (sent.hasHeader ("Authorization"));
}

INSTANTIATE_TEST_SUITE_P (PublicCatalogue, PublicCatalogueReplies,
                          ::testing::Values (CatalogueBodyCase { "atTheCap", 2097152, true }, CatalogueBodyCase { "overTheCap", 2097153, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// The personal list of a signed-in editor whose page does not render the model display.
class PersonalCatalogue : public ::testing::Test
{
protected:
    PersonalCatalogue()
    {
        h.service.on ("POST", "/models/list", [this] (const test::RecordedRequest& request)
        {
            auto reply = replyFor (request.json()["access_token"].toString());

            // A held request is answered once the test lets it go (or gives up).
            if (holding.exchange (false))
                for (const auto deadline = juce::Time::getMillisecondCounter() + 20000;
                     ! released.load() && juce::Time::getMillisecondCounter() < deadline;)
                    std::this_thread::yield();

            return reply;
        });
    }

    // The models of one account's reply: one private model named after the account.
    void answer (const juce::String& token, const juce::String& name)
    {
        const std::scoped_lock sl (lock);
        replies[token] = test::FakeReply::json (parsedJson (R"({"models": [{"modelName": ")" + name + R"(", "private": true, "modelId": 9},
                                                                          {"modelName": "public one"}]})"));
    }

    void answer (const juce::String& token, test::FakeReply reply)
    {
        const std::scoped_lock sl (lock);
        replies[token] = std::move (reply);
    }

    ~PersonalCatalogue() override { released = true; }

    test::FakeReply replyFor (const juce::String& token)
    {
        const std::scoped_lock sl (lock);
        return replies.count (token) > 0 ? replies[token] : test::FakeReply::json (parsedJson (R"({"models": []})"));
    }

    juce::String catalog() { return jsonLine (h.catalogueKeys().catalog); }

    std::size_t personalRequests() const
    {
        std::size_t count = 0;
        for (const auto& request : h.service.requests())
            count += request.method == "POST" && request.path == "/models/list" ? 1 : 0;
        return count;
    }

    test::RecordedRequest lastPersonalRequest() const
    {
        test::RecordedRequest last;
        for (const auto& request : h.service.requests())
            if (request.method == "POST" && request.path == "/models/list")
                last = request;
        return last;
    }

    test::CataloguePageHarness h { false };
    std::mutex lock;
    std::map<juce::String, test::FakeReply> replies;
    std::atomic<bool> holding { false };
    std::atomic<bool> released { false };
};

TEST_F (PersonalCatalogue, ShowsTheRepliesPrivateModelsAndKeepsACopyForTheNextEditor)
{
    answer (test::CataloguePageHarness::token, "Mine");
    ASSERT_TRUE (test::backgroundWorkSettled());
    const auto statesBefore = h.view.emitted ("teqoWorkspaceState").size();

    refreshWorkspaceCatalog (h.editor);
    EXPECT_EQ (catalog(), R"({"models": [], "loading": true})");
    EXPECT_TRUE (h.catalogueKeys().loading);

    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_EQ (catalog(), R"({"models": [{"modelId": 9, "modelName": "Mine", "cps": null, "private": true, "metadata": {"image": null, )"
                          R"("demo": null, "description": null, "attributes": null, "premiumOpts": null}}], "loading": false, "error": ""})");
    EXPECT_EQ (jsonLine (h.processor.catalogue.workspaceCatalogCache), catalog());
    const auto sent = lastPersonalRequest();
    EXPECT_EQ (sent.body, R"({"access_token": "token-a"})");
    EXPECT_EQ (sent.header ("Content-Type"), "application/json");
    EXPECT_EQ (h.view.emitted ("teqoWorkspaceState").size(), statesBefore + 1) << "the reply publishes the state, forced";

    // A reopened editor of the same account starts with that copy while its own refresh runs.
    test::FakeCatalogueEditor reopened (h.processor);
    reopened.isSignedIn = true;
    reopened.token = test::CataloguePageHarness::token;
    alignWorkspaceCatalog (reopened);
    EXPECT_EQ (jsonLine (reopened.personal.workspaceCatalog["models"]), jsonLine (h.processor.catalogue.workspaceCatalogCache["models"]));
    EXPECT_TRUE ((bool) reopened.personal.workspaceCatalog["loading"]);

    alignWorkspaceCatalog (reopened);
    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_EQ (personalRequests(), 2u) << "once per account, not at every snapshot";
}

TEST_F (PersonalCatalogue, OfTwoRefreshesOnlyTheLaterOneIsShown)
{
    // The first request is answered only after the second one's answer is shown.
    answer (test::CataloguePageHarness::token, "First");
    holding = true;
    refreshWorkspaceCatalog (h.editor);
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! holding.load(); })) << "the first request is being held";

    answer (test::CataloguePageHarness::token, "Second");
    refreshWorkspaceCatalog (h.editor);
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! h.catalogueKeys().loading; }));
    EXPECT_EQ (h.catalogueKeys().catalog["models"][0]["modelName"].toString(), "Second");

    released = true;
    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_EQ (personalRequests(), 2u);
    EXPECT_EQ (h.catalogueKeys().catalog["models"][0]["modelName"].toString(), "Second") << "the older answer came last and was dropped";
}

TEST_F (PersonalCatalogue, ASignOutDuringTheRequestLeavesAnEmptyList)
{
    answer (test::CataloguePageHarness::token, "Mine");
    refreshWorkspaceCatalog (h.editor);

    h.editor.signIn ({});
    refreshWorkspaceCatalog (h.editor);

    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_EQ (catalog(), R"({"models": [], "loading": false})");
    EXPECT_TRUE (h.processor.catalogue.workspaceCatalogCache.isVoid());
}

TEST_F (PersonalCatalogue, AnotherAccountNeverSeesTheFirstOnesList)
{
    answer (test::CataloguePageHarness::token, "A's voice");
    refreshWorkspaceCatalog (h.editor);
    ASSERT_TRUE (test::backgroundWorkSettled());

    answer ("token-b", "B's voice");
    h.editor.signIn ("token-b");
    alignWorkspaceCatalog (h.editor);
    EXPECT_EQ (catalog(), R"({"models": [], "loading": true})");

    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_EQ (h.catalogueKeys().catalog["models"][0]["modelName"].toString(), "B's voice");
}

struct PersonalCatalogueFailureCase
{
    const char* name;
    std::function<test::FakeReply()> reply;
};

class PersonalCatalogueFailures : public PersonalCatalogue, public ::testing::WithParamInterface<PersonalCatalogueFailureCase> {};

TEST_P (PersonalCatalogueFailures, KeepTheModelsShownAndSayWhy)
{
    answer (test::CataloguePageHarness::token, "Mine");
    refreshWorkspaceCatalog (h.editor);
    ASSERT_TRUE (test::backgroundWorkSettled());

    answer (test::CataloguePageHarness::token, GetParam().reply());
    refreshWorkspaceCatalog (h.editor);
    ASSERT_TRUE (test::backgroundWorkSettled());

    const auto shown = h.catalogueKeys().catalog;
    EXPECT_EQ (shown["models"][0]["modelName"].toString(), "Mine");
    EXPECT_FALSE ((bool) shown["loading"]);
    EXPECT_EQ (shown["error"].toString(), personalFailureText);
}

INSTANTIATE_TEST_SUITE_P (
    PersonalCatalogue, PersonalCatalogueFailures,
    ::testing::Values (PersonalCatalogueFailureCase { "serverError", [] { return test::FakeReply::json (parsedJson (R"({"models": []})"), 500); } },
                       PersonalCatalogueFailureCase { "modelsAsObject", [] { return test::FakeReply::json (parsedJson (R"({"models": {"modelName": "x"}})")); } },
                       PersonalCatalogueFailureCase { "noJson", [] { return test::FakeReply::text ("<html>", 200); } },
                       PersonalCatalogueFailureCase { "overFourteenMebibytes", [] { return test::FakeReply::text (test::paddedModelsReply (14680065), 200); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PersonalCatalogueWithModelDisplay, GetsNoListNoCatalogueEventAndNoRequest)
{
    test::CataloguePageHarness h;
    h.processor.catalogue.workspaceCatalogAccount = "someone else";

    refreshWorkspaceCatalog (h.editor);
    h.host->publish (true);
    ASSERT_TRUE (test::backgroundWorkSettled());

    EXPECT_EQ (jsonLine (h.catalogueKeys().catalog), R"({"models": [], "loading": false})");
    EXPECT_EQ (h.processor.catalogue.workspaceCatalogAccount, test::CataloguePageHarness::token);
    EXPECT_EQ (h.service.requestCount(), 0u) << "no \"/models/list\" request of either kind";
    EXPECT_TRUE (h.eventsInScripts ("teqoWorkspaceCatalog").empty());
}

TEST (PublicCatalogueOnThePage, IsSentWhenThePageBecomesReadyAndAgainWhenItChanges)
{
    test::CataloguePageHarness h (false, false);
    h.service.on ("GET", "/models/list", test::FakeReply::json (oneModel()));
    h.showDocument ("doc-1", false);

    ASSERT_TRUE (test::runMessageLoopUntil ([&h] { return ! viewOf (h.processor.catalogue.publicCatalog).loading; }));
    h.host->publish (false);

    const auto sent = h.eventsInScripts ("teqoWorkspaceCatalog");
    ASSERT_EQ (sent.size(), 2u) << "loading at once, then loaded";
    EXPECT_TRUE ((bool) sent[0]["loading"]);
    EXPECT_EQ (sent[1]["models"][0]["modelName"].toString(), "Alto");
}
} // namespace
} // namespace teqo
