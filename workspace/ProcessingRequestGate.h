#pragma once

#include "workspace/SourceTuningSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

namespace teqo
{
class PluginWorkspaceState;

// What the processing request gate reads and changes of the processor: its flags, its clip,
// the account's access records and the workspace state. Message thread.
class ProcessingGateProcessor
{
public:
    // The clone access record the account refresh keeps on the processor: what it granted, the
    // account it was read for, whether a read runs, the longest reference the service takes and
    // the reference its reply carried.
    struct CloneAccess
    {
        bool granted = false;
        int creditsPerSecond = 0;
        int rateRevision = 0;
        bool transposeSupported = false;
        int transposeLimit = 12;
        juce::var stackQuotes;
        juce::String account;
        bool loading = false;
        int referenceMaxSeconds = 0;
        juce::var reference;
    };

    virtual ~ProcessingGateProcessor() = default;

    // Opens the ARA editor link when the processor is bound; false when it cannot.
    virtual bool activateAraEditorSession() = 0;
    // The access token of the account the processor remembers.
    virtual juce::String accountToken() const = 0;
    // Whether the service connection's state is "available".
    virtual bool serviceAvailable() const = 0;

    // A cloud job is being started or runs.
    virtual bool isProcessing() const = 0;
    // A take is being captured, is being started, is armed, or the record button asked for one.
    virtual bool isCapturing() const = 0;
    virtual bool isStandaloneRecordStarting() const = 0;
    virtual bool isCaptureArmed() const = 0;
    virtual bool isRecordRequested() const = 0;

    virtual bool isBoundToAra() const = 0;
    // The clip synchroniser is still loading the selected region's clip.
    virtual bool isSourceSyncing() const = 0;
    // The standalone program's main processor (tuning and source range take part in a run).
    virtual bool isStandaloneMainProcessor() const = 0;

    // The clip's source range in samples of the recorded buffer, and the rate of those samples.
    virtual std::pair<int, int> sourceRange() const = 0;
    virtual double clipPositionSampleRate() const = 0;
    // The clip's source start in seconds.
    virtual double clipSourceStart() const = 0;

    virtual juce::String voice() const = 0;
    // Whether the source tuning renders the clip needs are ready.
    virtual bool sourceTuningReady() const = 0;
    // The source tuning in effect for the clip.
    virtual SourceTuningSettings effectiveSourceTuning() const = 0;
    // The clip's effective transposition in semitones and the host parameter "timing".
    virtual double transpose() const = 0;
    virtual double timing() const = 0;

    // A processed result is loaded (and has samples), it covers the clip's current source range,
    // and, bound to ARA, the placed result covers the region's whole source.
    virtual bool hasProcessedResult() const = 0;
    virtual bool resultCoversView() const = 0;
    virtual bool resultRangeComplete() const = 0;
    // The path of the processed result's copy in the product folder.
    virtual juce::String processedRecordingFilePath() const = 0;

    virtual CloneAccess cloneAccess() const = 0;
    // The last processing-access reply object.
    virtual juce::var processingAccess() const = 0;
    // Refreshes and reads the take limit of the current selection in seconds (-1 none).
    virtual void refreshRecordingLimit() = 0;
    virtual int recordingLimitSeconds() const = 0;

    // Stores the per-second price of the clone recipe.
    virtual void setCps (int creditsPerSecond) = 0;
    // Records the current clip in the workspace state's local clips.
    virtual void rememberLocalClip() = 0;
    // Stops standalone clip playback.
    virtual void stopStandaloneClip() = 0;

    virtual PluginWorkspaceState& workspaceState() = 0;
};

// What the gate uses of the editor. Message thread.
class ProcessingGateEditor
{
public:
    virtual ~ProcessingGateEditor() = default;

    virtual ProcessingGateProcessor& gateProcessor() = 0;

    // The editor's sign-in flag and the signed-in account's access token.
    virtual bool signedIn() const = 0;
    virtual juce::String signedInToken() const = 0;

    // The latest user-facing message of editor actions ("billingNotice" on the page).
    virtual void setStatusText (const juce::String& text) = 0;
    // Sends a fresh state object to the page; `force` sends it even when unchanged.
    virtual void publish (bool force) = 0;

    // True when the processor's uploaded reference of this clone is usable now; otherwise starts
    // making it usable and returns false, and calls `continuation` with the editor after a
    // successful upload when the process signature has not changed meanwhile.
    virtual bool ensureCloneReference (const juce::var& clone,
                                       std::function<void (ProcessingGateEditor&)> continuation) = 0;

    // The process action: builds the job settings and starts cloud processing.
    virtual void fireProcessAction() = 0;
};

// The one gate in front of every processing run that the workspace page starts: checks, in a
// fixed order, that the editor, the processor and the clip are ready, that the account may use
// the recipe at a price and length the service accepts, and that no result is replaced without
// consent; then asks the page to confirm, uploads a missing clone reference, stops standalone
// playback and fires the process action. Ends silently, with a refusal in the status text, with
// a staged "process" prompt, with a pending upload or with a fired action. `scenario` travels
// unchanged through the prompt and the upload; `confirmed` is true once the user agreed to
// replace the clip's result. Message thread.
void requestWorkspaceProcessing (ProcessingGateEditor& editor, int scenario, bool confirmed);

// The JSON text of everything a run depends on (recipe, voice, transposition, timing, the
// standalone tuning and source range, the result settings and the result file), compared when a
// prompt is confirmed and when a clone reference upload ends. Message thread.
juce::String workspaceProcessSignature (ProcessingGateProcessor& processor);
} // namespace teqo
