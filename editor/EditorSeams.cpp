#include "editor/EditorSeams.h"

#include "editor/PluginEditor.h"
#include "platform/PlatformQueries.h"
#include "platform/UpdateClient.h"

namespace teqo
{
namespace
{
// The strip's controls until the record and process controls exist: an empty group and a
// process button that is never enabled.
class AbsentControls final : public EditorControls
{
public:
    juce::Component& recordGroup() override { return group; }
    bool isProcessButtonEnabled() const override { return false; }
    void enableProcessButton() override {}
    void disableProcessButton() override {}
    void takeBegan() override {}
    void takeFinished (bool) override {}
    void setNotArmedUiState() override {}
    void showVoice (const juce::String&) override {}
    void setMuteToggle (bool) override {}

private:
    juce::Component group;
};

// The access state's visible part that needs no sign-in page: the page host shows, and a page
// presented for the signed-in account opens the workspace once (posted, as the opening is).
void showWorkspaceAccess (AudioPluginAudioProcessorEditor& editor)
{
    editor.accountAccess = editor.signedInWithProcessorAccount();
    auto* host = editor.pageHost.get();

    if (host == nullptr)
        return;

    host->setVisible (true);

    if (! editor.accountAccess || ! host->presented || editor.workspaceOpen)
        return;

    juce::MessageManager::callAsync ([target = editor.callbackPointer()]
    {
        auto* opened = target.get();

        if (opened == nullptr || opened->workspaceOpen || ! opened->signedInWithProcessorAccount())
            return;

        opened->overlays.drawer->restorePresentation (opened->audioProcessor.parkedWorkspace.presentation["drawer"]);
        opened->workspaceOpen = true;
        opened->openedOnce = true;
        opened->updateWorkspaceTimelineLayout();
    });
}

// The signed-in interface's part that needs no controls: the page's state, the account refresh,
// the access state and the housekeeping timer.
void loadSignedInShell (AudioPluginAudioProcessorEditor& editor)
{
    editor.resized();
    editor.publish (true);
    editor.doUpdateAccountInfo (true, true);
    editor.updateWorkspaceAccess();
    editor.lastAccountRefresh = editor.seams.clock();
    editor.startTimer (AudioPluginAudioProcessorEditor::timerMilliseconds);
}
} // namespace

EditorSeams EditorSeams::standard()
{
    EditorSeams seams;

    seams.readSavedSession = []
    {
        const auto file = savedSessionFile();
        makeSessionPrivate (file);
        return teqo::readSavedSession (file);
    };
    seams.signInPageState = [] (Editor&) { return SignInPageState {}; };
    seams.markSignInChecking = [] (Editor&) {};
    seams.doUpdateAccountInfo = [] (Editor&, bool, bool) {};
    seams.rereadAccountProfile = [] (Editor&) {};

    seams.showLoginUi = [] (Editor&) {};
    seams.updateWorkspaceAccess = showWorkspaceAccess;
    seams.detachSignInPage = [] (Editor&) {};
    seams.reloadLibraryPage = [] (Editor&) {};
    seams.clearOwnWebCookies = [] (Editor& editor) { editor.renewWorkspaceHost(); };

    seams.loadLoggedInUi = loadSignedInShell;
    seams.makeControls = [] { return std::make_unique<AbsentControls>(); };
    seams.fireProcessAction = [] (Editor&) {};
    seams.ensureCloneReference = [] (Editor&, const juce::var&, std::function<void()>) { return false; };

    seams.publicResources = [] (Editor&) { return juce::var (new juce::DynamicObject()); };
    seams.workspaceSnapshot = [] (Editor&) { return juce::var(); };
    seams.workspaceAudioPath = [] (Editor&, bool) { return juce::String(); };

    seams.transportShortcut = [] (Editor&, const juce::KeyPress&) { return false; };
    seams.startConnectionProbe = [] (Editor& editor) { editor.audioProcessor.checkInternetConnectionAndSetupBrowser ({}, {}, true); };
    seams.requestUpdateCheck = [] { updates::requestUpdateCheck(); };

    seams.makeOverlays = [] { return EditorOverlaySet::absent(); };
    seams.araSynchroniser = [] (AudioPluginAudioProcessor&) { return std::unique_ptr<EditorAraSynchroniser>(); };
    seams.makeRouteWatcher = [] (Editor&) { return std::unique_ptr<EditorRouteWatcher>(); };
    seams.monitoringRouteChanged = [] (Editor&) {};

    seams.page = WorkspacePageSource::service();
    seams.clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    seams.systemPrefersReducedMotion = [] { return teqo::systemPrefersReducedMotion(); };
    return seams;
}
} // namespace teqo
