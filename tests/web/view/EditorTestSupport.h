#pragma once

#include "editor/PluginEditor.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/web/view/TestPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace teqo::test
{
// What the fakes of one test recorded, in order.
using EditorLog = std::shared_ptr<juce::StringArray>;

// Overlays that record what the editor asks of them.
class RecordingDrawer final : public EditorDrawer
{
public:
    explicit RecordingDrawer (EditorLog logToUse) : log (std::move (logToUse)) {}
    ~RecordingDrawer() override { log->add ("drawer deleted"); }

    juce::var presentation() const override
    {
        log->add ("drawer presentation");
        return juce::JSON::parse (R"({"open": true, "page": "settings", "scroll": 40, "utility": "", "plans": ""})");
    }

    void restorePresentation (const juce::var& presentation) override { restored = presentation; }
    void setOpen (bool open, bool) override { opened = open; }
    void showAudioSettings() override { log->add ("drawer audio settings"); }
    bool isOpen() const override { return opened; }
    void updateBounds() override {}
    void attachToEditor (juce::Component&) override {}

    EditorLog log;
    juce::var restored;
    bool opened = false;
};

class RecordingTransition final : public EditorTimelineTransition
{
public:
    explicit RecordingTransition (EditorLog logToUse) : log (std::move (logToUse)) {}
    ~RecordingTransition() override { log->add ("transition deleted"); }

    bool capture (juce::Rectangle<int> area) override
    {
        log->add ("snapshot of " + area.toString());
        holding = capturing;
        return capturing;
    }

    void dismiss() override
    {
        log->add ("transition dismissed");
        holding = false;
        alphaSteps.clear();
    }

    bool holdsSnapshot() const override { return holding; }
    void setSnapshotAlpha (int alphaStep) override { alphaSteps.add (alphaStep); }
    void attachToEditor (juce::Component&) override {}

    EditorLog log;
    bool capturing = false;
    bool holding = false;
    juce::Array<int> alphaSteps;
};

// A route watcher that notes, when it goes, whether the editor still took replies.
class RecordingRouteWatcher final : public EditorRouteWatcher
{
public:
    RecordingRouteWatcher (EditorLog logToUse, AudioPluginAudioProcessorEditor& editor)
        : log (std::move (logToUse)), editorPointer (&editor)
    {
    }

    ~RecordingRouteWatcher() override { log->add (editorPointer.get() == nullptr ? "watcher deleted after the editor closed" : "watcher deleted"); }

    EditorLog log;
    AudioPluginAudioProcessorEditor::CallbackPointer editorPointer;
};

class RecordingAraSynchroniser final : public EditorAraSynchroniser
{
public:
    RecordingAraSynchroniser (EditorLog logToUse, AudioPluginAudioProcessor& processorToTick, bool loadsState)
        : log (std::move (logToUse)), processor (processorToTick), tickLoadsState (loadsState)
    {
    }

    void activate() override { log->add ("ara activate"); }

    void runTickNow() override
    {
        log->add ("ara tick");

        if (tickLoadsState)
            processor.stateGeneration.fetch_add (1);
    }

    void flushChanges() override { log->add ("ara flush"); }
    void releaseIfActive() override { log->add ("ara release"); }

    EditorLog log;
    AudioPluginAudioProcessor& processor;
    bool tickLoadsState;
};

// A fresh HOME for the test, as the unit tests' main gives each test; the web view tests have a
// main of their own.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
    {
        for (const auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            if (const auto* value = std::getenv (name))
                saved.emplace_back (name, value);

        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        for (const auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            ::unsetenv (name);

        for (const auto& [name, value] : saved)
            ::setenv (name.c_str(), value.c_str(), 1);

        folder.deleteRecursively();
    }

    const juce::File folder = juce::File::createTempFile ("teqo-editor-home");

private:
    std::vector<std::pair<std::string, std::string>> saved;
};

// An editor on a processor of the given kind, with every outside feature replaced by a recording
// fake and the test page as the workspace page.
class EditorHarness
{
public:
    explicit EditorHarness (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
        : processor (makeProcessor (wrapper, false))
    {
        seams.readSavedSession = [this] { return savedSession; };
        seams.doUpdateAccountInfo = [this] (AudioPluginAudioProcessorEditor&, bool timed, bool)
        {
            log->add (timed ? "timed account refresh" : "account refresh");
        };
        seams.showLoginUi = [this] (AudioPluginAudioProcessorEditor&) { log->add ("sign-in page"); };
        seams.loadLoggedInUi = [this] (AudioPluginAudioProcessorEditor&) { log->add ("signed-in interface"); };
        seams.detachSignInPage = [this] (AudioPluginAudioProcessorEditor&) { log->add ("sign-in page detached"); };
        seams.clearOwnWebCookies = [this] (AudioPluginAudioProcessorEditor&) { log->add ("cookies cleared"); };
        seams.startConnectionProbe = [this] (AudioPluginAudioProcessorEditor& probing)
        {
            log->add ("probe");
            probes.push_back (probing.audioProcessor.serviceConnection.beginProbe());
        };
        seams.requestUpdateCheck = [] {};
        seams.makeOverlays = [this]
        {
            return EditorOverlaySet { std::make_unique<EditorTourHighlight>(), std::make_unique<RecordingTransition> (log),
                                      std::make_unique<RecordingDrawer> (log) };
        };
        seams.makeRouteWatcher = [this] (AudioPluginAudioProcessorEditor& watched)
        {
            return std::make_unique<RecordingRouteWatcher> (log, watched);
        };
        seams.page = testPage();
        seams.clock = [this] { return now; };
        seams.systemPrefersReducedMotion = [] { return false; };
    }

    ~EditorHarness()
    {
        editor.reset();
        processor->recordData = false;
    }

    // Signs the processor in, and gives the editor the same saved session.
    void signIn (const juce::String& name = "bob", const juce::String& token = "tok")
    {
        processor->setAccountAccess (name, token);
        savedSession = SavedSession { name, token };
    }

    AudioPluginAudioProcessorEditor& open()
    {
        editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor, seams);
        return *editor;
    }

    void close() { editor.reset(); }

    RecordingTransition& transition() { return dynamic_cast<RecordingTransition&> (*editor->overlays.transition); }
    RecordingDrawer& drawer() { return dynamic_cast<RecordingDrawer&> (*editor->overlays.drawer); }

    // Shows the page as presented, reusable and open for the account, without loading it.
    void presentPage()
    {
        editor->pageHost->ready = true;
        editor->pageHost->presented = true;
        editor->pageHost->loading = false;
        editor->pageHost->pageReusesEditor = true;
        editor->reveal.workspaceRevealed = true;
        editor->reveal.workspaceRevealedOnce = true;
    }

    // A signed-in editor whose page is presented and open.
    AudioPluginAudioProcessorEditor& openOnPresentedPage()
    {
        signIn();
        open();
        presentPage();
        return *editor;
    }

    // The page shows another view, and the editor lays its strip out for it.
    void showPageView (const juce::String& view)
    {
        setPageView (view);
        editor->updateWorkspaceTimelineLayout();
    }

    // One display frame of the strip's snapshot, `milliseconds` after the previous one.
    void frameAfter (double milliseconds)
    {
        now += milliseconds;
        editor->stepStripTransition();
    }

    void setPageView (const juce::String& view)
    {
        auto presentation = juce::var (new juce::DynamicObject());
        presentation.getDynamicObject()->setProperty ("clipId", processor->workspace.getClipId());
        presentation.getDynamicObject()->setProperty ("view", view);
        processor->workspace.setPresentation (presentation);
    }

    ScopedTemporaryHome home;
    EditorLog log = std::make_shared<juce::StringArray>();
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    EditorSeams seams = EditorSeams::standard();
    std::optional<SavedSession> savedSession;
    std::vector<std::uint64_t> probes;
    double now = 1000000.0;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
};
} // namespace teqo::test
