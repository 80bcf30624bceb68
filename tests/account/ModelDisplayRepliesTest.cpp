#include "account/ModelDisplayReplies.h"
#include "tests/account/CataloguePageHarness.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::CataloguePageHarness;
using test::jsonLine;
using test::parsedJson;

constexpr auto errorText = "Your voice library could not load. Try again when you are connected.";

// Caches one public page in the processor's display through a transport that answers at once,
// and tells whether a later request for it needed the transport.
struct PrimedDisplay
{
    explicit PrimedDisplay (WorkspaceModelDisplay& displayToUse) : display (displayToUse)
    {
        ask();
        fetches = 0;
    }

    bool servedFromCache()
    {
        const auto before = fetches;
        ask();
        return fetches == before;
    }

    void ask()
    {
        display.request (parsedJson (R"({"page": 1})"), {}, [] (const juce::var&) {}, false,
                         [this] (const juce::String&, const juce::String&, WorkspaceModelDisplay::Completion completion)
                         {
                             ++fetches;
                             completion (200, parsedJson (R"({"version": 2, "total": 0, "page": 1, "pageSize": 24, "models": []})"));
                         },
                         true, false, {}, 1700000000000);
    }

    WorkspaceModelDisplay& display;
    int fetches = 0;
};

class ModelFavourites : public ::testing::Test
{
protected:
    void favour (int modelId, const juce::String& requestId = "req-1")
    {
        WorkspaceModelDisplay::setFavorite (modelId, true, CataloguePageHarness::token,
                                            applyModelFavoriteChange (h.editor, requestId, "doc-1", CataloguePageHarness::token), {});
    }

    CataloguePageHarness h;
};

TEST_F (ModelFavourites, ASuccessAnswersThePageClearsBothDisplaysAndRaisesTheRevision)
{
    h.service.on ("POST", "/user/models/favorite", test::FakeReply::json (parsedJson (R"({"status": "success", "favoriteIds": [12, 4, 12]})")));
    PrimedDisplay publicPages (h.processor.catalogue.publicDisplay);
    const auto statesBefore = h.view.emitted ("teqoWorkspaceState").size();

    favour (12);
    ASSERT_TRUE (test::backgroundWorkSettled());

    EXPECT_EQ (h.service.lastRequest().body, R"({"access_token": "token-a", "modelId": 12, "favorite": true})");
    const auto replies = h.modelDisplayReplies();
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (jsonLine (replies[0]), R"({"requestId": "req-1", "documentId": "doc-1", "page": {"favoriteIds": [12, 4]}})");
    EXPECT_EQ (h.catalogueKeys().favoritesRevision, 1);
    EXPECT_EQ (h.catalogueKeys().favoritesSavedRequest, "req-1");
    EXPECT_FALSE (publicPages.servedFromCache()) << "the cached page was dropped";
    EXPECT_EQ (h.view.emitted ("teqoWorkspaceState").size(), statesBefore) << "the page that asked hears it through its reply";
}

struct FailedChangeCase
{
    const char* name;
    int status;
    juce::String reply;
};

class ModelFavouriteFailures : public ModelFavourites, public ::testing::WithParamInterface<FailedChangeCase> {};

TEST_P (ModelFavouriteFailures, AnswerWithTheErrorAndChangeNothing)
{
    h.service.on ("POST", "/user/models/favorite", test::FakeReply::text (GetParam().reply.toStdString(), GetParam().status, "application/json"));
    PrimedDisplay publicPages (h.processor.catalogue.publicDisplay);

    favour (12);
    ASSERT_TRUE (test::backgroundWorkSettled());

    const auto replies = h.modelDisplayReplies();
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (jsonLine (replies[0]), R"({"requestId": "req-1", "documentId": "doc-1", "page": null, "error": ")" + juce::String (errorText) + "\"}");
    EXPECT_EQ (h.catalogueKeys().favoritesRevision, 0);
    EXPECT_TRUE (publicPages.servedFromCache());
}

INSTANTIATE_TEST_SUITE_P (ModelFavourites, ModelFavouriteFailures,
                          ::testing::Values (FailedChangeCase { "aStringInTheList", 200, R"({"status": "success", "favoriteIds": [12, "4"]})" },
                                             FailedChangeCase { "notSuccess", 200, R"({"status": "error", "favoriteIds": [12]})" },
                                             FailedChangeCase { "serverError", 500, R"({"status": "success", "favoriteIds": [12]})" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ModelFavourites, APageReloadedMeanwhileGetsNoReplyButTheStateAtOnce)
{
    h.service.on ("POST", "/user/models/favorite",
                  test::FakeReply::json (parsedJson (R"({"status": "success", "favoriteIds": [12]})")).withDelay (200));
    favour (12, "req-7");
    ASSERT_TRUE (h.service.waitForRequests (1));
    h.showDocument ("doc-2", true);
    const auto statesBefore = h.view.emitted ("teqoWorkspaceState").size();

    ASSERT_TRUE (test::backgroundWorkSettled());

    EXPECT_TRUE (h.modelDisplayReplies().empty());
    const auto states = h.view.emitted ("teqoWorkspaceState");
    ASSERT_EQ (states.size(), statesBefore + 1) << "one forced publish";
    EXPECT_EQ ((int) states.back()["modelFavoritesRevision"], 1);
    EXPECT_EQ (states.back()["modelFavoritesSavedRequest"].toString(), "req-7");
}

TEST_F (ModelFavourites, AResultForAnotherSessionChangesNothing)
{
    h.service.on ("POST", "/user/models/favorite",
                  test::FakeReply::json (parsedJson (R"({"status": "success", "favoriteIds": [12]})")).withDelay (200));
    favour (12);
    ASSERT_TRUE (h.service.waitForRequests (1));
    h.processor.session = "token-b";

    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_TRUE (h.modelDisplayReplies().empty());
    EXPECT_EQ (h.catalogueKeys().favoritesRevision, 0);
}

TEST (ModelFavouriteRequests, ANegativeIdOrNoTokenAnswersVoidAtOnce)
{
    for (const auto& [modelId, token] : { std::pair<int, const char*> { -1, "token" }, { 3, "" } })
    {
        auto called = false;
        WorkspaceModelDisplay::setFavorite (modelId, true, token, [&called] (const juce::var& result)
        {
            called = true;
            EXPECT_TRUE (result.isVoid());
        }, [] (const juce::String&, const juce::String&, WorkspaceModelDisplay::Completion) { FAIL() << "no request"; });
        EXPECT_TRUE (called);
    }
}

//==============================================================================
class ModelDisplayDelivery : public ::testing::Test
{
protected:
    const juce::var page = parsedJson (R"({"version": 2, "total": 0, "page": 1, "pageSize": 24, "models": []})");
    CataloguePageHarness h;
};

TEST_F (ModelDisplayDelivery, ARefetchedPageOnlyTellsThePageToAskAgain)
{
    const auto announce = announceModelDisplayRefetch (h.editor, "doc-1", CataloguePageHarness::token);
    announce (page);
    announce ({});
    ASSERT_TRUE (test::backgroundWorkSettled());

    const auto changes = h.view.emitted ("teqoModelDisplayChanged");
    ASSERT_EQ (changes.size(), 1u) << "a failed refetch tells nothing";
    EXPECT_EQ (jsonLine (changes[0]), R"({"documentId": "doc-1"})");

    h.view.visible = false;
    announce (page);
    announceModelDisplayRefetch (h.editor, "doc-0", CataloguePageHarness::token) (page);
    ASSERT_TRUE (test::backgroundWorkSettled());
    h.view.visible = true;
    EXPECT_EQ (h.view.emitted ("teqoModelDisplayChanged").size(), 1u) << "nothing while hidden, nothing for another document";
}

TEST_F (ModelDisplayDelivery, APageAskedWithATokenIsDroppedAfterSignOutWhileAnAnonymousOneArrives)
{
    const auto signedInReply = deliverModelDisplayPage (h.editor, "req-1", "doc-1", CataloguePageHarness::token);
    const auto anonymousReply = deliverModelDisplayPage (h.editor, "req-2", "doc-1", {});
    h.editor.signIn ({});

    signedInReply (page);
    anonymousReply (page);
    ASSERT_TRUE (test::backgroundWorkSettled());

    const auto replies = h.modelDisplayReplies();
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0]["requestId"].toString(), "req-2");
}

TEST_F (ModelDisplayDelivery, NothingReachesAClosedEditor)
{
    const auto reply = deliverModelDisplayPage (h.editor, "req-1", "doc-1", {});
    h.editor.alive.markGone();

    reply (page);
    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_TRUE (h.modelDisplayReplies().empty());
}
} // namespace
} // namespace teqo
