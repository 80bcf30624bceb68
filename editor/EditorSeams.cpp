#include "editor/EditorSeams.h"

#include "account/AccountRefresh.h"
#include "account/AccountSettings.h"
#include "account/CloneReferences.h"
#include "account/PrivateVoices.h"
#include "account/WorkspacePortraitCache.h"
#include "account/WorkspaceCatalogue.h"
#include "editor/AraEditorSynchroniser.h"
#include "editor/PluginEditor.h"
#include "editor/SignedInControls.h"
#include "editor/StandaloneMonitoringDevices.h"
#include "editor/WorkspaceTimelineTransition.h"
#include "platform/PlatformQueries.h"
#include "platform/UpdateClient.h"
#include "theme/WorkspacePopupMenuStyle.h"
#include "web/AccountWebViews.h"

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
} // namespace

EditorSeams EditorSeams::standard()
{
    EditorSeams seams;

    seams.readSavedSession = []
    {
        makeSessionPrivate (storedSessionFile());
        return readStoredSession();
    };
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

    seams.loadLoggedInUi = [] (Editor& editor) { editor.controls->loadLoggedInUi(); };
    seams.makeControls = [] (Editor& editor) -> std::unique_ptr<EditorControls> { return std::make_unique<SignedInControls> (editor); };
    seams.fireProcessAction = [] (Editor& editor) { editor.controls->fireProcessAction(); };
    seams.ensureCloneReference = [] (Editor& editor, const juce::var& clone, std::function<void()> continuation)
    {
        return teqo::ensureCloneReference (editor, clone, [&editor] { return workspaceProcessSignature (editor.processorCommands); },
                                           std::move (continuation));
    };
    seams.startCloneReferenceWorker = [] (Editor& editor, CloneReferenceUpload upload)
    {
        teqo::startCloneReferenceIntake (editor, CloneIntakeTransfer { std::move (upload.bytes), upload.name, upload.transferId,
                                                                       upload.consentVersion, upload.saveMode,
                                                                       std::move (upload.source), upload.selection });
    };
    seams.locateCloneReference = [] (Editor& editor)
    {
        teqo::locateCloneReference (editor,
                                    [&editor] (const juce::File& initial, std::function<void (const juce::File&)> onChosen)
                                    {
                                        ExportDialog dialog;
                                        dialog.title = "Locate the saved Clone reference recording";
                                        dialog.initialFile = initial;
                                        dialog.filter = "*.wav";
                                        dialog.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

                                        // A slot of its own: an export dialog opened meanwhile must not close it.
                                        editor.referenceChooser = std::make_unique<juce::FileChooser> (dialog.title, dialog.initialFile, dialog.filter);
                                        JobResultDesktop::juceDesktop().launchChooser (*editor.referenceChooser, dialog, std::move (onChosen));
                                    });
    };
    seams.referenceSource = [] (Editor& editor, const juce::String& sourceId)
    {
        return editor.pageHost != nullptr ? editor.pageHost->referenceSource (sourceId) : juce::MemoryBlock();
    };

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

    seams.cachedPortrait = [] (Editor& editor, const juce::String& url) { return editor.audioProcessor.account.portraitCache()->image (url); };
    seams.portraitForVoice = [] (Editor& editor, const juce::String& name)
    {
        return editor.audioProcessor.account.portraitCache()->forVoice (name);
    };
    seams.requestPortrait = [] (Editor& editor, const juce::String& name, const juce::String& url, const juce::StringArray& roots,
                                std::function<void (const juce::Image&)> onImage)
    {
        editor.audioProcessor.account.portraitCache()->request (name, url, roots, std::move (onImage));
    };
    seams.featureResultArtwork = [] (Editor&, const juce::String& name) { return teqo::featureResultArtwork (name); };
    seams.requestPrivateVoices = [] (Editor& editor, bool change, const juce::var& command)
    {
        teqo::requestPrivateVoices (editor, change, command);
    };

    seams.publicResources = [] (Editor& editor) { return editor.audioProcessor.publicResources.snapshot(); };

    seams.transportShortcut = [] (Editor& editor, const juce::KeyPress& key)
    {
        return editor.audioProcessor.handleStandaloneTransportShortcut (key);
    };
    seams.startConnectionProbe = [] (Editor& editor) { editor.audioProcessor.checkInternetConnectionAndSetupBrowser ({}, {}, true); };
    seams.requestUpdateCheck = [] { updates::requestUpdateCheck(); };

    seams.makeOverlays = [] { return workspaceOverlays(); };
    seams.araSynchroniser = [] (AudioPluginAudioProcessor& processor) { return makeEditorAraSynchroniser (processor); };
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

        // The export dialogs' slot: a new export dialog closes the one before.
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

    seams.currentCloneReference = [] (Editor& editor, const juce::var& clone, const juce::String& clipId)
    {
        return editor.audioProcessor.cloneReferences.current (clone, clipId);
    };
    seams.markCloneReferenceUnavailable = [] (Editor& editor, const juce::var& record)
    {
        editor.audioProcessor.cloneReferences.markUnavailable (record);
    };
    seams.readSavedReference = &teqo::WorkspaceCloneReferences::readSource;
    seams.setStandaloneClipPlaying = [] (Editor& editor, bool play)
    {
        if (play)
            editor.audioProcessor.setStandaloneClipPlaying (true, false);
        else
            editor.audioProcessor.stopStandaloneClip();
    };

    seams.page = WorkspacePageSource::service();
    seams.clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    seams.systemPrefersReducedMotion = [] { return teqo::systemPrefersReducedMotion(); };
    return seams;
}
} // namespace teqo
