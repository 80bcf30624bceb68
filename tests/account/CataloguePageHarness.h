#pragma once

#include "account/WorkspaceCatalogue.h"
#include "tests/account/CatalogueFakes.h"
#include "tests/account/CatalogueTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/web/WorkspacePageHostTestSupport.h"
#include "web/WorkspacePageCatalogue.h"
#include "workspace/WorkspaceJson.h"

#include <memory>

namespace teqo::test
{
// A signed-in editor and processor as the catalogue sees them, over a real workspace web view
// host on a recording view, with the fake service behind the transport. The host's state object
// carries the catalogue's values, and its catalogue provider is the processor's public catalogue.
struct CataloguePageHarness
{
    static constexpr auto token = "token-a";
    static constexpr auto pageUrl = "https://teqo.test/plugin-workspace/workspace.html";

    // The page is ready with document "doc-1" unless `ready` is false (then showDocument makes it so).
    explicit CataloguePageHarness (bool modelDisplay = true, bool ready = true)
    {
        host = std::make_unique<WorkspacePageHost> (
            view,
            [this]
            {
                const auto keys = catalogueKeys();
                return workspaceJson::object ({ { "catalog", keys.catalog },
                                                { "modelFavoritesRevision", keys.favoritesRevision },
                                                { "modelFavoritesSavedRequest", keys.favoritesSavedRequest } });
            },
            [] (const juce::var&) {},
            [] (const juce::String&) { return std::optional<juce::WebBrowserComponent::Resource>(); },
            [this] (juce::int64 revision) { return provideWorkspaceCatalog (processor.catalogue.publicCatalog, revision, now); },
            WorkspacePageSource { pageUrl, nullptr },
            [] { return 0.0; });
        host->retryLoading();

        if (ready)
            showDocument ("doc-1", modelDisplay);

        page = std::make_unique<WorkspacePageCatalogue> (*host);
        editor.page = page.get();
        editor.signIn (token);
        processor.activeEditor = &editor;
    }

    // The page (re)announces itself as ready with this document.
    void showDocument (const juce::String& documentId, bool modelDisplay)
    {
        host->handleReady (parsedJson (R"({"version": 1, "documentId": ")" + documentId + R"(", "modelDisplay": )" + (modelDisplay ? "true" : "false")
                                 + R"(, "mediaConfig": {"portraitRoots": ["https://media.teqo.test/portraits/"]}})"));
    }

    CatalogueKeys catalogueKeys() { return teqo::catalogueKeys (editor); }

    // The payloads of the page's "teqoModelDisplay" events so far, in order.
    std::vector<juce::var> modelDisplayReplies() const { return eventsInScripts ("teqoModelDisplay"); }

    // The payloads of every script-delivered event of this name.
    std::vector<juce::var> eventsInScripts (const juce::String& event) const
    {
        std::vector<juce::var> payloads;
        const auto marker = "\"" + event + "\",";

        for (const auto& script : view.scripts)
        {
            for (auto rest = script.fromFirstOccurrenceOf (marker, false, false); rest.isNotEmpty();
                 rest = rest.fromFirstOccurrenceOf (marker, false, false))
            {
                // The payload travels as a JSON string literal right after the marker: up to its
                // first quote that no backslash escapes.
                auto end = 1;
                while (end < rest.length() && rest[end] != '"')
                    end += rest[end] == '\\' ? 2 : 1;

                const auto literal = rest.substring (0, end + 1);
                payloads.push_back (juce::JSON::parse (juce::JSON::fromString (literal).toString()));
            }
        }

        return payloads;
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
    juce::int64 now = 1700000000000;
    RecordingWorkspaceView view;
    std::unique_ptr<WorkspacePageHost> host;
    FakeCatalogueProcessor processor;
    FakeCatalogueEditor editor { processor };
    std::unique_ptr<WorkspacePageCatalogue> page;
};
} // namespace teqo::test
