#include "commands/CatalogueCommands.h"

#include "account/WorkspaceCatalogue.h"
#include "commands/WorkspaceCommandDispatcher.h"
#include "tests/account/CatalogueTestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/FakeService.h"
#include "workspace/RecipeValues.h"

#include <gtest/gtest.h>

#include <functional>

namespace teqo::test
{
namespace
{
// The dispatcher with the catalogue commands, their page, and the fake service behind them.
class CatalogueCommands : public ::testing::Test
{
public:
    CatalogueCommands()
    {
        table = WorkspaceCommandTable::vocabulary();
        addCatalogueCommands (table, [] (const juce::var& query) { return query.getDynamicObject() != nullptr ? query : juce::var(); });
        editor.catalogue.signIn (editor.token);
        editor.catalogue.page = &page;
    }

    void send (const juce::String& json)
    {
        handleWorkspaceCommand (editor, parsedJson (json), table);
    }

    // The requests that reached the service, as "METHOD path".
    juce::StringArray requests() const
    {
        juce::StringArray sent;
        for (const auto& request : service.requests())
            sent.add (juce::String (request.method) + " " + juce::String (request.path));
        return sent;
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
    FakeCommandEditor editor;
    FakeCataloguePage page;
    FakeCatalogueProcessor& catalogueProcessor = editor.catalogueProcessor;
    WorkspaceCommandTable table;
};

struct GateCase
{
    const char* name;
    juce::String command;
    std::function<void (CatalogueCommands&)> scene;
    juce::String outcome;  // "silent", "error", or the request that goes out
};

class CatalogueCommandGates : public CatalogueCommands, public ::testing::WithParamInterface<GateCase> {};

TEST_P (CatalogueCommandGates, DropAnswerOrForward)
{
    const auto& c = GetParam();

    if (c.scene != nullptr)
        c.scene (*this);

    send (c.command);

    if (c.outcome == "error")
    {
        ASSERT_EQ (page.replies.size(), 1u);
        EXPECT_EQ (page.replies[0].requestId, "r-1");
        EXPECT_EQ (page.replies[0].documentId, "doc-1");
        EXPECT_TRUE (page.replies[0].page.isVoid());
    }
    else
    {
        EXPECT_TRUE (page.replies.empty());
    }

    ASSERT_TRUE (backgroundWorkSettled());
    const auto forwarded = c.outcome != "error" && c.outcome != "silent";
    // A display endpoint the fake does not know answers 404, after which the full list is asked.
    EXPECT_EQ (requests()[0], forwarded ? c.outcome : juce::String());
    EXPECT_TRUE (editor.publishes.empty()) << "answered by reply, never by the state";
}

const juce::String previews = R"({"action": "releasePreviews", "version": 1, "requestId": "r-1", "documentId": "doc-1")";
const juce::String displayCommand = R"({"action": "displayModels", "version": 1, "requestId": "r-1", "documentId": "doc-1", "query": {"page": 1})";
const juce::String favourite = R"({"action": "setModelFavorite", "version": 1, "requestId": "r-1", "documentId": "doc-1")";

void signedOut (CatalogueCommands& t)
{
    t.editor.catalogue.signIn ({});
}

void offline (CatalogueCommands& t)
{
    t.catalogueProcessor.online = false;
}

INSTANTIATE_TEST_SUITE_P (
    CatalogueCommands, CatalogueCommandGates,
    ::testing::Values (
        GateCase { "previews", previews + "}", nullptr, "POST /user/previews" },
        GateCase { "previewsWithChoice", previews + R"(, "show_previews": false})", nullptr, "POST /user/previews" },
        GateCase { "previewsChoiceAsText", previews + R"(, "show_previews": "false"})", nullptr, "silent" },
        GateCase { "previewsVersionTwo", previews.replace ("\"version\": 1", "\"version\": 2") + "}", nullptr, "silent" },
        GateCase { "previewsOtherDocument", previews.replace ("doc-1", "doc-0") + "}", nullptr, "silent" },
        GateCase { "previewsEmptyRequestId", previews.replace ("r-1", "") + "}", nullptr, "silent" },
        GateCase { "previewsLongRequestId", previews.replace ("r-1", juce::String::repeatedString ("r", 101)) + "}", nullptr, "silent" },
        GateCase { "previewsSignedOut", previews + "}", signedOut, "silent" },
        GateCase { "previewsPageNotReady", previews + "}", [] (CatalogueCommands& fixture) { fixture.page.ready = false; }, "silent" },
        GateCase { "previewsWithoutModelDisplay", previews + "}", [] (CatalogueCommands& fixture) { fixture.page.modelDisplay = false; }, "silent" },
        GateCase { "previewsWithoutPage", previews + "}", [] (CatalogueCommands& fixture) { fixture.editor.catalogue.page = nullptr; }, "silent" },
        GateCase { "displaySignedIn", displayCommand + "}", nullptr, "POST /v2/models/display" },
        GateCase { "displaySignedOut", displayCommand + "}", signedOut, "GET /v2/models/display" },
        GateCase { "displayPersonal", displayCommand + R"(, "scope": "personal"})", nullptr, "POST /v2/models/display" },
        GateCase { "displayPersonalSignedOut", displayCommand + R"(, "scope": "personal"})", signedOut, "error" },
        GateCase { "displayPersonalOffline", displayCommand + R"(, "scope": "personal"})", offline, "error" },
        GateCase { "displayUnknownScope", displayCommand + R"(, "scope": "friends"})", nullptr, "error" },
        GateCase { "displayRefusedQuery", displayCommand.replace (R"({"page": 1})", "[1]") + "}", nullptr, "error" },
        GateCase { "displayOtherDocument", displayCommand.replace ("doc-1", "doc-0") + "}", nullptr, "silent" },
        GateCase { "favourite", favourite + R"(, "modelId": 12, "favorite": true})", nullptr, "POST /user/models/favorite" },
        GateCase { "favouriteLargestId", favourite + R"(, "modelId": 2147483647, "favorite": false})", nullptr, "POST /user/models/favorite" },
        GateCase { "favouriteIdTooLarge", favourite + R"(, "modelId": 2147483648, "favorite": true})", nullptr, "error" },
        GateCase { "favouriteIdAsText", favourite + R"(, "modelId": "12", "favorite": true})", nullptr, "error" },
        GateCase { "favouriteChoiceAsText", favourite + R"(, "modelId": 12, "favorite": "true"})", nullptr, "error" },
        GateCase { "favouriteOffline", favourite + R"(, "modelId": 12, "favorite": true})", offline, "error" },
        GateCase { "favouriteSignedOut", favourite + R"(, "modelId": 12, "favorite": true})", signedOut, "error" },
        GateCase { "favouriteLongRequestId", favourite.replace ("r-1", juce::String::repeatedString ("r", 101)) + R"(, "modelId": 12, "favorite": true})",
                   nullptr, "silent" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CatalogueCommands, WithoutAQueryReaderEveryDisplayRequestIsAnsweredWithTheError)
{
    WorkspaceCommandTable withoutReader = WorkspaceCommandTable::vocabulary();
    addCatalogueCommands (withoutReader, {});

    handleWorkspaceCommand (editor, parsedJson (displayCommand + "}"), withoutReader);

    ASSERT_EQ (page.replies.size(), 1u);
    EXPECT_TRUE (page.replies[0].page.isVoid());
}

TEST_F (CatalogueCommands, AStalePageWaitsWhileATakeIsCapturedStartingArmedOrWaitingForTheMicrophone)
{
    struct Case
    {
        const char* name;
        std::function<void (FakeCommandProcessor&)> take;
        bool fetchedAgain;
    };

    for (const auto& c : { Case { "idle", [] (FakeCommandProcessor&) {}, true },
                           Case { "recording", [] (FakeCommandProcessor& p) { p.capturing = true; }, false },
                           Case { "a standalone take starting", [] (FakeCommandProcessor& p) { p.recordStarting = true; }, false },
                           Case { "armed", [] (FakeCommandProcessor& p) { p.armed = true; }, false },
                           Case { "armed by the record button", [] (FakeCommandProcessor& p) { p.recordRequested = true; }, false },
                           Case { "waiting for the microphone", [] (FakeCommandProcessor& p) { p.microphonePending = true; }, false } })
    {
        SCOPED_TRACE (c.name);
        auto& processor = editor.processor;
        processor.capturing = processor.recordStarting = processor.armed = processor.recordRequested = processor.microphonePending = false;
        c.take (processor);

        // The page asked for an hour ago: stale, but there to serve.
        auto& publicDisplay = catalogueProcessor.catalogue.publicDisplay;
        publicDisplay.clear();
        {
            auto& state = *publicDisplay.sharedState();
            const RankedCriticalSection::ScopedLockType lock (state.lock);
            state.accountToken = editor.token;
            state.pages[recipe::jsonText (parsedJson (R"({"page": 1})"))] = { parsedJson (R"({"version": 2, "models": []})"),
                                                                             juce::Time::currentTimeMillis() - 3600000 };
        }

        page.replies.clear();
        const auto before = service.requests().size();
        send (displayCommand + "}");

        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! page.replies.empty(); }));
        ASSERT_EQ (page.replies.size(), 1u);
        EXPECT_EQ ((int) page.replies[0].page["version"], 2) << "the cached page answers at once";
        ASSERT_TRUE (backgroundWorkSettled());
        EXPECT_EQ (service.requests().size() > before, c.fetchedAgain);
    }
}

TEST_F (CatalogueCommands, RefreshOnAModelDisplayPageClearsBothDisplaysAndRequestsNoList)
{
    auto& catalogue = catalogueProcessor.catalogue;
    int fetches = 0;
    const WorkspaceModelDisplay::Fetcher answerAtOnce = [&fetches] (const juce::String&, const juce::String&, WorkspaceModelDisplay::Completion done)
    {
        ++fetches;
        done (200, parsedJson (R"({"version": 2, "total": 0, "page": 1, "pageSize": 24, "models": []})"));
    };
    const auto ask = [&] (WorkspaceModelDisplay& shown, const juce::String& token)
    {
        shown.request (parsedJson ("{}"), token, [] (const juce::var&) {}, false, answerAtOnce, token.isEmpty(), false, {}, 1700000000000);
    };
    ask (catalogue.publicDisplay, {});
    ask (catalogue.personalDisplay, editor.token);

    send (R"({"action": "refreshCatalog", "version": 1})");
    ask (catalogue.publicDisplay, {});
    ask (catalogue.personalDisplay, editor.token);

    EXPECT_EQ (fetches, 4) << "both caches were dropped";
    EXPECT_EQ (jsonLine (editor.catalogue.personal.workspaceCatalog), R"({"models": [], "loading": false})");
    EXPECT_EQ (editor.forcedPublishes(), 1);
    ASSERT_TRUE (backgroundWorkSettled());
    EXPECT_TRUE (requests().isEmpty());
}

TEST_F (CatalogueCommands, RefreshWithoutTheModelDisplayReloadsBothLists)
{
    page.modelDisplay = false;
    service.on ("GET", "/models/list", FakeReply::json (parsedJson (R"({"models": []})")));
    service.on ("POST", "/models/list", FakeReply::json (parsedJson (R"({"models": []})")));
    catalogueProcessor.catalogue.publicCatalog.load (false, [] (WorkspacePublicCatalog::Completion done) { done (true, parsedJson (R"({"models": []})")); },
                                                     juce::Time::currentTimeMillis());

    send (R"({"action": "refreshCatalog", "version": 1})");

    EXPECT_EQ (editor.forcedPublishes(), 1);
    ASSERT_TRUE (backgroundWorkSettled());
    auto sent = requests();
    sent.sort (false);
    EXPECT_EQ (sent, juce::StringArray ("GET /models/list", "POST /models/list")) << "the fresh public list is reloaded, forced";
    EXPECT_EQ (jsonLine (editor.catalogue.personal.workspaceCatalog), R"({"models": [], "loading": false, "error": ""})");
}

TEST_F (CatalogueCommands, RefreshNeedsTheSignInAndVersionOne)
{
    send (R"({"action": "refreshCatalog", "version": 2})");
    editor.isSignedIn = false;
    send (R"({"action": "refreshCatalog", "version": 1})");

    EXPECT_TRUE (editor.publishes.empty());
    EXPECT_TRUE (editor.catalogue.personal.workspaceCatalog.isVoid());
}
} // namespace
} // namespace teqo::test
