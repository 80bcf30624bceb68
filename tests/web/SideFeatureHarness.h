#pragma once

#include "tests/web/WorkspacePageHostTestSupport.h"

#include <memory>

namespace teqo::test
{
// A presented host on a recording view, for the page's native side features: the state names
// a clip and a clone upload generation and routes library demos through the host.
struct SideFeatureHarness
{
    explicit SideFeatureHarness (const juce::String& mediaRoot = "https://media.teqo.test/demos/")
    {
        host = std::make_unique<WorkspacePageHost> (
            view, [this] { return state; }, [] (const juce::var&) {}, nullptr, nullptr,
            WorkspacePageSource { "https://teqo.test/plugin-workspace/workspace.html", nullptr }, clock.function());
        host->retryLoading();
        host->handleReady (parsedJson (R"({"version": 1, "documentId": "doc-1", "mediaConfig": {"portraitRoots": ["https://media.teqo.test/portraits/"], "publicMediaBaseUrl": ")"
                                 + mediaRoot + "\"}}"));
        host->handlePresented (parsedJson (R"({"version": 1, "documentId": "doc-1", "presentationId": ")" + host->getPresentationId() + "\"}"));
    }

    // The message with the current page instance and presentation added.
    juce::var addressed (const juce::String& text) const
    {
        auto message = parsedJson (text);
        message.getDynamicObject()->setProperty ("documentId", host->documentId);
        message.getDynamicObject()->setProperty ("presentationId", host->getPresentationId());
        return message;
    }

    std::vector<juce::var> emitted (const juce::String& event) const { return view.emitted (event); }

    RecordingWorkspaceView view;
    ManualClock clock;
    juce::var state = parsedJson (R"({"clip": {"id": "clip-1"}, "clone": {"uploadGeneration": 3},
                                "nativeLibraryPreviewRouting": true, "libraryPreviewThroughDaw": true})");
    std::unique_ptr<WorkspacePageHost> host;
};
} // namespace teqo::test
