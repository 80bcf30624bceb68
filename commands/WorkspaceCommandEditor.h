#pragma once

#include "processor/results/ClipReopening.h"
#include "processor/results/WorkspaceHistory.h"
#include "workspace/ProcessingRequestGate.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
class AccountCommandEditor;
class BillingCommandEditor;
class CatalogueEditor;
class CommandProcessor;
class DrawerCommandEditor;
class JobResultEditor;
class ResultPortraitEditor;
class ServiceLinkEditor;
class VocalPreviewEditor;
class WorkspaceCommandPage;
class WorkspacePageHost;

// What the page commands use of the editor. The editor implements it and forwards every command
// of its workspace page to handleWorkspaceCommand. The editor's features are reached through the
// interfaces they already have, handed out here; the rest is what only the commands use.
// Message thread.
class WorkspaceCommandEditor
{
public:
    virtual ~WorkspaceCommandEditor() = default;

    //==============================================================================
    // The editor's feature interfaces. `processingGate().gateProcessor()` is `commandProcessor()`.

    // Sign-in state, the editor notice ("billingNotice"), the publish and the process action.
    virtual ProcessingGateEditor& processingGate() = 0;
    virtual CommandProcessor& commandProcessor() = 0;
    virtual ClipReopenHost& clipReopenHost() = 0;
    virtual VocalPreviewEditor& vocalPreviewEditor() = 0;
    virtual JobResultEditor& jobResultEditor() = 0;
    virtual WorkspacePagePublisher& pagePublisher() = 0;
    virtual EditorAccount account() const = 0;

    // The workspace web view host, for the replies of the catalogue, support and account
    // commands; null while the editor has none.
    virtual WorkspacePageHost* workspaceHost() = 0;

    // The same host as the commands that answer the page see it (WorkspaceHostPage); null while
    // the editor has none.
    virtual WorkspaceCommandPage* commandPage() = 0;

    // Yields this editor while it is alive and not being destroyed, else null: what a background
    // result checks on the message thread before it touches the editor. The function may be
    // copied to any thread and called on the message thread.
    virtual std::function<WorkspaceCommandEditor*()> callbackPointer() = 0;

    // The account, billing, link and portrait operations that the page's commands forward to.
    virtual AccountCommandEditor& accountCommands() = 0;
    virtual BillingCommandEditor& billingCommands() = 0;
    virtual ServiceLinkEditor& serviceLinks() = 0;
    virtual ResultPortraitEditor& resultPortraits() = 0;

    // The editor as the voice catalogue sees it (its personal list, its page, the processor's
    // catalogue).
    virtual CatalogueEditor& catalogueEditor() = 0;

    // The slide-in drawer; null where there is none (its commands then change nothing).
    virtual DrawerCommandEditor* drawerCommands() { return nullptr; }

    //==============================================================================
    // What only the commands use.

    // The transpose and timing controls, attached to the host parameters "transpose" and
    // "timing"; each set notifies at once, so the parameter holds the value on return.
    virtual void setTransposeControl (double semitones) = 0;
    virtual void setTimingControl (double timing) = 0;

    // The voice label shows "Voice: " and the voice.
    virtual void showVoice (const juce::String& voice) = 0;

    // Records whether the clip-setup panel is open and, with `select`, marks the clip selected.
    virtual void fitWorkspaceClipSetup (bool open, bool select) = 0;

    // Asks the clip timeline view to remove the selected take with this clip id, after the user's
    // confirmation; nothing without a timeline view or outside the standalone main instance.
    virtual void removeSelectedTimelineClip (const juce::String& clipId) = 0;

    // Starts a standalone take as the record button does, without its alternate forms.
    virtual void beginStandaloneRecording() = 0;

    // Loads a job's recorded settings, source and result onto the current clip.
    virtual void openWorkspaceJobClip (const juce::String& clipId, const juce::String& jobId) = 0;

    // Imports an audio file as a new clip at the end of the standalone timeline; the workspace
    // clip id changes when it succeeds.
    virtual void loadStandaloneAudioFile (const juce::File& file) = 0;

    // A new take replaced the clip's audio: the page's clip audio paths change, and the clip view
    // is redrawn.
    virtual void advanceClipAudioRevision() = 0;
    virtual void markClipViewDirty() = 0;

    // Resets the record and process controls after a take ended, and publishes.
    virtual void setNotArmedUiState() = 0;
};
} // namespace teqo
