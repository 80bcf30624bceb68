#pragma once

#include "tests/support/TestText.h"
#include "web/WorkspacePageHost.h"

#include <memory>
#include <vector>

namespace teqo::test
{
// A web view without a display: records what the host asks of it.
class RecordingWorkspaceView final : public WorkspaceView
{
public:
    struct Emission
    {
        juce::String event;
        juce::var payload;
    };

    void navigateTo (const juce::String& url) override
    {
        navigations.add (url);
        log.add ("navigate " + url);
    }

    void emitIfVisible (const juce::Identifier& event, const juce::var& payload) override
    {
        if (! visible)
            return;

        emissions.push_back ({ event.toString(), payload });
        log.add ("emit " + event.toString());
    }

    void runScript (const juce::String& script) override
    {
        scripts.add (script);
        log.add ("script " + script);
    }
    bool isViewShowing() const override { return visible; }
    juce::Rectangle<int> viewBounds() const override { return bounds; }
    void takeKeyboardFocus() override { ++focusRequests; }
    void placeFileDrop (const FileDropArea& area) override { dropAreas.push_back (area); }
    void detachFileDrop() override { ++dropDetaches; }

    // The payloads of one event, in the order they were emitted.
    std::vector<juce::var> emitted (const juce::String& event) const
    {
        std::vector<juce::var> payloads;
        for (const auto& emission : emissions)
            if (emission.event == event)
                payloads.push_back (emission.payload);
        return payloads;
    }

    // The names of all emitted events, in order.
    juce::StringArray eventNames() const
    {
        juce::StringArray names;
        for (const auto& emission : emissions)
            names.add (emission.event);
        return names;
    }

    bool visible = true;
    juce::Rectangle<int> bounds { 0, 0, 900, 600 };
    juce::StringArray navigations;
    std::vector<Emission> emissions;
    juce::StringArray scripts;
    juce::StringArray log;
    int focusRequests = 0;
    std::vector<FileDropArea> dropAreas;
    int dropDetaches = 0;
};

// The address the workspace page is served from in the page host's tests.
inline constexpr auto workspacePageUrl = "https://teqo.test/plugin-workspace/workspace.html";

// A clock that moves only when the test says so.
struct ManualClock
{
    double now = 1000.0;

    WorkspaceClock function()
    {
        return [this] { return now; };
    }
};
} // namespace teqo::test
