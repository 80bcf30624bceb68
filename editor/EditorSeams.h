#pragma once

#include "editor/EditorOverlays.h"
#include "editor/EditorSession.h"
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
    // The processor's sign-in page state, and its change to "checking" while a restored session
    // waits for the service's confirmation.
    std::function<SignInPageState (Editor&)> signInPageState;
    std::function<void (Editor&)> markSignInChecking;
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

    // Builds the signed-in state of the native views. Until the controls exist: the account
    // refresh, the access state, and the editor's timer.
    std::function<void (Editor&)> loadLoggedInUi;
    // The controls of the strip. Until they exist: an empty group and a process button that
    // stays disabled.
    std::function<std::unique_ptr<EditorControls>()> makeControls;
    // The process action. Until it exists: nothing.
    std::function<void (Editor&)> fireProcessAction;
    // Makes the clone reference usable, continuing when it is. Until clone references exist:
    // false and no continuation.
    std::function<bool (Editor&, const juce::var& clone, std::function<void()> continuation)> ensureCloneReference;

    //==============================================================================
    // The voice catalogue: forgetting the model display, binding the catalogue to the account
    // and the public catalogue's first load. Until the voice catalogue exists: nothing.
    std::function<void (Editor&)> clearModelDisplay;
    std::function<void (Editor&)> refreshWorkspaceCatalog;
    std::function<void (Editor&)> loadPublicCatalog;

    //==============================================================================
    // The voice portraits: the cache's image of an address and of a voice, a fetch from under
    // the allowed roots, and the built-in artwork of the feature results; the private voices
    // request. Until the voice portraits and private voices exist: null images, no fetch and no
    // request.
    std::function<juce::Image (Editor&, const juce::String& url)> cachedPortrait;
    std::function<juce::Image (Editor&, const juce::String& name)> portraitForVoice;
    std::function<void (Editor&, const juce::String& name, const juce::String& url, const juce::StringArray& roots,
                        std::function<void (const juce::Image&)> onImage)> requestPortrait;
    std::function<juce::Image (Editor&, const juce::String& name)> featureResultArtwork;
    std::function<void (Editor&, bool change, const juce::var& command)> requestPrivateVoices;

    //==============================================================================
    // The clone reference store: its current record for a clone selection on a clip, marking
    // that record unavailable, and reading a saved reference's bytes for the page. Until the
    // store has them: no record, nothing marked, nothing read.
    std::function<juce::var (Editor&, const juce::var& clone, const juce::String& clipId)> currentCloneReference;
    std::function<void (Editor&, const juce::var& record)> markCloneReferenceUnavailable;
    SavedReferenceReader readSavedReference;

    //==============================================================================
    // The processor's cache of the page's public resources, handed to a new page.
    std::function<juce::var (Editor&)> publicResources;

    //==============================================================================
    // The processor's operations of other subsystems.

    // Starts or stops the standalone clip's playback. Until the capture timeline's playback
    // exists: stopping stops, starting does nothing.
    std::function<void (Editor&, bool play)> setStandaloneClipPlaying;
    // Imports a dropped audio file as a new clip. Until the audio import exists: none, and the
    // clip view takes no dropped file.
    std::function<void (Editor&, const juce::File&)> requestWorkspaceAudioFile;
    // Space and R in the standalone program. Until the capture timeline's shortcut exists: false.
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
