#pragma once

#include "commands/WorkspaceSnapshotEditor.h"
#include "editor/EditorOverlays.h"
#include "editor/EditorSession.h"
#include "commands/transfer/CloneReferenceTransfer.h"
#include "editor/ExportActions.h"
#include "web/WorkspacePageHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioPluginAudioProcessor;
class AudioPluginAudioProcessorEditor;

namespace teqo
{
// What the editor asks of the ARA clip synchroniser of its processor when it opens and closes.
class EditorAraSynchroniser
{
public:
    virtual ~EditorAraSynchroniser() = default;

    // Makes this processor's synchroniser the document's active one (the one before it first
    // flushes its changes), takes the document's pending selection and hands its saved timeline
    // view to the processor.
    virtual void activate() = 0;

    // One tick at once, as if its timer had fired with the selection settled and no editor
    // needed; keeps the status text of the selected target.
    virtual void runTickNow() = 0;

    // Pushes its pending archive and presentation changes.
    virtual void flushChanges() = 0;

    // Stops being the document's active synchroniser when it is.
    virtual void releaseIfActive() = 0;
};

// The standalone monitoring-route watcher the editor keeps while it is open.
class EditorRouteWatcher
{
public:
    virtual ~EditorRouteWatcher() = default;
};

// The record controls group and the process button of the strip, as the shell lays them out and
// forwards to them.
class EditorControls
{
public:
    virtual ~EditorControls() = default;

    // The record controls group, a direct child of the editor in the strip.
    virtual juce::Component& recordGroup() = 0;

    // The process button (the processor's connectivity probe keeps it in step).
    virtual bool isProcessButtonEnabled() const = 0;
    virtual void enableProcessButton() = 0;
    virtual void disableProcessButton() = 0;

    // Takes: the controls' part of a take's start and end.
    virtual void takeBegan() = 0;
    virtual void takeFinished (bool hostTake) = 0;
    virtual void setNotArmedUiState() = 0;

    // The older panels' voice label and Mute toggle.
    virtual void showVoice (const juce::String& voice) = 0;
    virtual void setMuteToggle (bool muted) = 0;

    // The states a published snapshot asks of the controls, and the record mode switches.
    virtual void showControlStates (const NativeControlStates& states) = 0;
    virtual void syncRecordMode() = 0;

    // Builds the signed-in state of the native views; the process button's click.
    virtual void loadLoggedInUi() = 0;
    virtual void fireProcessAction() = 0;

    // A job's handlers: the process button of a phase, and the panel busy or idle.
    virtual void showJobProcessButton (const juce::String& caption, bool enabled) = 0;
    virtual void jobPanelBusy() = 0;
    virtual void jobPanelIdle (bool resultPlaced) = 0;
};

// Everything the editor shell reaches of features built outside it. `standard()` is what the
// programs use; tests replace single members with recording fakes. Each standard member that a
// feature still has to fill does only what can honestly be done without it, as its comment says.
struct EditorSeams
{
    using Editor = AudioPluginAudioProcessorEditor;

    //==============================================================================
    // The account session.

    // The saved sign-in: tightens the session file's permissions, then reads it.
    std::function<std::optional<SavedSession>()> readSavedSession;
    // The account refresh (credits and models).
    std::function<void (Editor&, bool timed, bool pageDriven)> doUpdateAccountInfo;
    // Reads the account profile again.
    std::function<void (Editor&)> rereadAccountProfile;

    //==============================================================================
    // The sign-in interface.

    // Shows the sign-in page.
    std::function<void (Editor&)> showLoginUi;
    // Recomputes the access state and shows what it allows.
    std::function<void (Editor&)> updateWorkspaceAccess;
    // Empties the sign-in page's callback into the editor (the editor is closing).
    std::function<void (Editor&)> detachSignInPage;
    // Reloads the older voice-library page.
    std::function<void (Editor&)> reloadLibraryPage;
    // Makes every web view of this program forget its cookies. The workspace page's view keeps
    // them only in its own web process, so the standard form builds the page host anew.
    std::function<void (Editor&)> clearOwnWebCookies;

    //==============================================================================
    // The record and process controls and the signed-in interface.

    // Builds the signed-in state of the native views (the controls' own).
    std::function<void (Editor&)> loadLoggedInUi;
    // The record group, the older panels and the process button.
    std::function<std::unique_ptr<EditorControls> (Editor&)> makeControls;
    // The process action (the controls' process button).
    std::function<void (Editor&)> fireProcessAction;
    // Makes the clone reference usable, continuing when it is: the renewal before processing.
    std::function<bool (Editor&, const juce::var& clone, std::function<void()> continuation)> ensureCloneReference;
    // Starts the clone reference worker on a finished reference transfer: marks the clone state
    // busy, clears its message, moves the upload generation on and hands the worker the upload;
    // the worker checks, stores and uploads the reference and reports on the message thread.
    // Until clone references exist: the worker's failure text as the clone message, nothing busy.
    std::function<void (Editor&, CloneReferenceUpload upload)> startCloneReferenceWorker;
    // "cloneReferenceLocate": lets the user point at the saved reference recording again. Until
    // the reference store exists there is no saved record to locate: nothing.
    std::function<void (Editor&)> locateCloneReference;
    // The full source recording the page host keeps for a prepared reference's source id. Until
    // the host keeps sources: none, so a section cannot be saved.
    std::function<juce::MemoryBlock (Editor&, const juce::String& sourceId)> referenceSource;

    //==============================================================================
    // The voice catalogue: forgetting the model display, binding the catalogue to the account
    // and the public catalogue's first load. Until the voice catalogue exists: nothing.
    std::function<void (Editor&)> clearModelDisplay;
    std::function<void (Editor&)> refreshWorkspaceCatalog;
    std::function<void (Editor&)> loadPublicCatalog;

    //==============================================================================
    // The voice portraits: the processor's cache's image of an address and of a voice, a fetch
    // from under the allowed roots, and the built-in artwork of the feature results; the private
    // voices request.
    std::function<juce::Image (Editor&, const juce::String& url)> cachedPortrait;
    std::function<juce::Image (Editor&, const juce::String& name)> portraitForVoice;
    std::function<void (Editor&, const juce::String& name, const juce::String& url, const juce::StringArray& roots,
                        std::function<void (const juce::Image&)> onImage)> requestPortrait;
    std::function<juce::Image (Editor&, const juce::String& name)> featureResultArtwork;
    std::function<void (Editor&, bool change, const juce::var& command)> requestPrivateVoices;

    //==============================================================================
    // The clone reference store: its current record for a clone selection on a clip, marking
    // that record unavailable, and reading a saved reference's bytes for the page.
    std::function<juce::var (Editor&, const juce::var& clone, const juce::String& clipId)> currentCloneReference;
    std::function<void (Editor&, const juce::var& record)> markCloneReferenceUnavailable;
    SavedReferenceReader readSavedReference;

    //==============================================================================
    // The processor's cache of the page's public resources, handed to a new page.
    std::function<juce::var (Editor&)> publicResources;

    //==============================================================================
    // The processor's operations of other subsystems.

    // Starts or stops the standalone clip's playback.
    std::function<void (Editor&, bool play)> setStandaloneClipPlaying;
    // Space and R in the standalone program; true when the key was used.
    std::function<bool (Editor&, const juce::KeyPress&)> transportShortcut;
    // One connectivity probe of the service.
    std::function<void (Editor&)> startConnectionProbe;
    // The update client's launch request, when this process hosts an installed component.
    std::function<void()> requestUpdateCheck;

    //==============================================================================
    // Overlays, ARA and the standalone audio tools.
    std::function<EditorOverlaySet()> makeOverlays;
    // The synchroniser of a processor bound to ARA; none until ARA clip synchronisation exists.
    std::function<std::unique_ptr<EditorAraSynchroniser> (AudioPluginAudioProcessor&)> araSynchroniser;
    // The standalone monitoring-route watcher (none outside the standalone program) and the
    // route reaction the constructor runs once.
    std::function<std::unique_ptr<EditorRouteWatcher> (Editor&)> makeRouteWatcher;
    std::function<void (Editor&)> monitoringRouteChanged;
    // The exports' save dialog (the editor's one file chooser) and the export button's menu.
    std::function<void (Editor&, const juce::String& title, const juce::String& fileName,
                        std::function<void (const juce::File&)> completion)> saveDialog;
    std::function<void (Editor&, const std::vector<ExportEditor::MenuItem>& items, std::function<void (int id)> answer)> exportMenu;

    //==============================================================================
    // The page, the clock and the system.
    WorkspacePageSource page;
    // Milliseconds of the high-resolution counter.
    std::function<double()> clock;
    std::function<bool()> systemPrefersReducedMotion;

    static EditorSeams standard();
};
} // namespace teqo
