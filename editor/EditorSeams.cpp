#include "editor/EditorSeams.h"

#include "account/AccountRefresh.h"
#include "account/AccountSettings.h"
#include "account/WorkspaceCatalogue.h"
#include "editor/PluginEditor.h"
#include "editor/StandaloneMonitoringDevices.h"
#include "editor/WorkspaceTimelineTransition.h"
#include "platform/PlatformQueries.h"
#include "platform/UpdateClient.h"
#include "theme/WorkspacePopupMenuStyle.h"

namespace teqo
{
namespace
{
// The standalone program's device watcher, kept for the editor's lifetime.
class DeviceRouteWatcher final : public EditorRouteWatcher
{
public:
    explicit DeviceRouteWatcher (std::unique_ptr<StandaloneMonitoringDevices> watched) : devices (std::move (watched)) {}

private:
    std::unique_ptr<StandaloneMonitoringDevices> devices;
};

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

// What the processor keeps of the sign-in page, as the start's decision reads it.
SignInPageState keptSignInPage (AudioPluginAudioProcessorEditor& editor)
{
    const auto& kept = editor.signInState();
    return { kept.draft.getProperty ("view", {}).toString(), kept.busy, kept.action, kept.success, kept.message };
}

// A restored session waits for the service: the sign-in page says so meanwhile.
void markChecking (AudioPluginAudioProcessorEditor& editor)
{
    auto& signIn = editor.signInState();
    signIn.busy = true;
    signIn.action = "checking";
    signIn.message.clear();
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
        makeSessionPrivate (storedSessionFile());
        return readStoredSession();
    };
    seams.signInPageState = keptSignInPage;
    seams.markSignInChecking = markChecking;
    seams.doUpdateAccountInfo = [] (Editor& editor, bool timed, bool pageDriven) { teqo::doUpdateAccountInfo (editor, timed, pageDriven); };
    seams.rereadAccountProfile = [] (Editor& editor) { requestAccountProfile (editor, false, {}); };

    seams.showLoginUi = [] (Editor& editor) { teqo::showLoginUi (static_cast<SignInFlowEditor&> (editor)); };
    seams.updateWorkspaceAccess = [] (Editor& editor) { teqo::updateWorkspaceAccess (static_cast<WorkspaceAccessEditor&> (editor)); };
    seams.detachSignInPage = [] (Editor& editor)
    {
        if (auto& signInPage = editor.loginPage)
        {
            signInPage->onPresentationChanged = nullptr;
            signInPage->authState = nullptr;
            signInPage->onAuthPresentation = nullptr;
            signInPage->onAuthSubmit = nullptr;
        }
    };
    seams.reloadLibraryPage = [] (Editor& editor)
    {
        if (editor.libraryView != nullptr)
            editor.libraryView->refresh();
    };
    seams.clearOwnWebCookies = [] (Editor& editor) { editor.renewWorkspaceHost(); };

    seams.loadLoggedInUi = loadSignedInShell;
    seams.makeControls = [] { return std::make_unique<AbsentControls>(); };
    seams.fireProcessAction = [] (Editor&) {};
    seams.ensureCloneReference = [] (Editor&, const juce::var&, std::function<void()>) { return false; };

    seams.clearModelDisplay = [] (Editor& editor)
    {
        auto& catalogue = editor.catalogueProcessor().voiceCatalogue();
        catalogue.publicDisplay.clear();
        catalogue.personalDisplay.clear();
    };
    seams.refreshWorkspaceCatalog = [] (Editor& editor) { teqo::refreshWorkspaceCatalog (editor); };
    seams.loadPublicCatalog = [] (Editor& editor)
    {
        editor.catalogueProcessor().voiceCatalogue().publicCatalog.load (false, {}, juce::Time::currentTimeMillis());
    };

    seams.cachedPortrait = [] (Editor&, const juce::String&) { return juce::Image(); };
    seams.portraitForVoice = [] (Editor&, const juce::String&) { return juce::Image(); };
    seams.requestPortrait = [] (Editor&, const juce::String&, const juce::String&, const juce::StringArray&,
                                std::function<void (const juce::Image&)>) {};
    seams.featureResultArtwork = [] (Editor&, const juce::String&) { return juce::Image(); };
    seams.requestPrivateVoices = [] (Editor&, bool, const juce::var&) {};

    seams.publicResources = [] (Editor& editor) { return editor.audioProcessor.publicResources.snapshot(); };

    seams.transportShortcut = [] (Editor&, const juce::KeyPress&) { return false; };
    seams.startConnectionProbe = [] (Editor& editor) { editor.audioProcessor.checkInternetConnectionAndSetupBrowser ({}, {}, true); };
    seams.requestUpdateCheck = [] { updates::requestUpdateCheck(); };

    seams.makeOverlays = [] { return workspaceOverlays(); };
    seams.araSynchroniser = [] (AudioPluginAudioProcessor&) { return std::unique_ptr<EditorAraSynchroniser>(); };
    seams.makeRouteWatcher = [] (Editor& editor) -> std::unique_ptr<EditorRouteWatcher>
    {
        const auto& make = standaloneMonitoringDevicesFactory();

        if (make == nullptr)
            return nullptr;

        // Device changes are posted; the editor may be closing when one arrives.
        auto devices = make (editor.audioProcessor, [target = editor.selfPointer()]
        {
            if (auto* watched = target.get())
                watched->standaloneMonitoringRouteChanged();
        });

        return devices != nullptr ? std::make_unique<DeviceRouteWatcher> (std::move (devices)) : nullptr;
    };
    seams.monitoringRouteChanged = [] (Editor& editor) { editor.standaloneMonitoringRouteChanged(); };
    seams.saveDialog = [] (Editor& editor, const juce::String& title, const juce::String& fileName,
                           std::function<void (const juce::File&)> completion)
    {
        ExportDialog dialog;
        dialog.title = title;
        dialog.initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (fileName);
        dialog.filter = "*.wav";
        dialog.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

        // The editor's one chooser slot: a new dialog closes the one before.
        editor.fileChooser = std::make_unique<juce::FileChooser> (dialog.title, dialog.initialFile, dialog.filter);
        JobResultDesktop::juceDesktop().launchChooser (*editor.fileChooser, dialog, std::move (completion));
    };
    seams.exportMenu = [] (Editor& editor, const std::vector<ExportEditor::MenuItem>& items, std::function<void (int)> answer)
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&workspacePopupMenuStyle());

        for (const auto& item : items)
            menu.addItem (item.id, item.text, item.enabled);

        const auto options = juce::PopupMenu::Options()
                                 .withTargetComponent (editor.visualiser.exportButtonArea())
                                 .withMinimumWidth (220)
                                 .withStandardItemHeight (36);
        menu.showMenuAsync (options, [answer = std::move (answer)] (int id) { answer (id); });
    };

    seams.currentCloneReference = [] (Editor&, const juce::var&, const juce::String&) { return juce::var(); };
    seams.markCloneReferenceUnavailable = [] (Editor&, const juce::var&) {};
    seams.readSavedReference = [] (const juce::var&, juce::MemoryBlock&) { return false; };
    seams.setStandaloneClipPlaying = [] (Editor& editor, bool play)
    {
        if (! play)
            editor.audioProcessor.stopStandaloneClip();
    };

    seams.page = WorkspacePageSource::service();
    seams.clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    seams.systemPrefersReducedMotion = [] { return teqo::systemPrefersReducedMotion(); };
    return seams;
}
} // namespace teqo
