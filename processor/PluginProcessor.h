#pragma once

#include "account/BackgroundTasks.h"
#include "ara/AraDocumentController.h"
#include "cloud/UploadThread.h"
#include "cloud/WorkspaceHistoryDownloads.h"
#include "processor/ProcessorCatalogue.h"
#include "processor/ProcessorAccount.h"
#include "processor/ProcessorSignIn.h"
#include "processor/SavedStateLinks.h"
#include "processor/auditions/ProcessorAuditions.h"
#include "processor/auditions/VocalPreview.h"
#include "processor/auditions/VocalPreviewAccountLink.h"
#include "processor/capture/CaptureLinks.h"
#include "processor/capture/HostTimelineState.h"
#include "processor/capture/SourceRegisterAnalysis.h"
#include "processor/capture/TakeStartPosition.h"
#include "processor/host/AAXTransportExtensions.h"
#include "processor/jobs/SavedCloudJob.h"
#include "processor/jobs/ServiceProbe.h"
#include "processor/playback/StandaloneOutputStage.h"
#include "processor/playback/StandaloneVocalEffects.h"
#include "processor/playback/VocalLaneSettings.h"
#include "processor/results/ResultRecoveryBody.h"
#include "processor/timeline/WorkspaceUndoHistory.h"
#include "service/ServiceConnection.h"
#include "utilities/AudioThreadGate.h"
#include "utilities/RealtimeAudioState.h"
#include "utilities/RecursivePriorityMutex.h"
#include "utilities/SharedText.h"
#include "workspace/PluginWorkspaceState.h"
#include "workspace/PublicResourceCache.h"
#include "workspace/SourceTuningSettings.h"
#include "workspace/WorkspaceCloneReferences.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>

class PluginWorkspaceComponent;

namespace teqo
{
class AraClipSynchronizerLink;
struct AraTimelineSnapshot;
struct AraTimelineTick;
class AraTimelineViewShare;
struct BackingTrackData;
class BackingTrackLoader;
class CaptureSpool;
class CloudPreparationThread;
class ProcessorTimer;
class ReaperTimeline;
class ResultRecoveryRecords;
struct StandaloneClipRange;
class StandaloneMicrophoneMonitor;
class TimelineExportJob;
struct TimelineWaveformCache;
} // namespace teqo

namespace teqo::processorState
{
struct LoadedState;
}

namespace teqo
{
// The host parameter "blend": 0 to 1, shown as a percentage with one decimal place.
std::unique_ptr<juce::AudioParameterFloat> workspaceBlendParameter();

// True in the standalone program, for its hidden workers too; any thread.
bool inStandaloneProgram (juce::AudioProcessor::WrapperType wrapper);

// The capture meter over the first numSamples of the first `channels` channels: the largest
// channel RMS from -60 dB (0) to 0 dB (1); non-finite samples add nothing. Audio thread.
float captureMeterLevel (const juce::AudioBuffer<float>& block, int numSamples, int channels) noexcept;

// The notice about cloud recovery storage for an upload of this size, from the account's
// recovery settings ("enabled", "available_bytes"); empty when there is nothing to say. Any thread.
juce::String recoveryQuotaNotice (const juce::var& recoverySettings, juce::int64 uploadBytes);

// The "sourceRange" of an upload, {"start", "duration"} in seconds, for a source start and a
// view duration in seconds over `capturedSamples` samples at `sampleRate`; void unless the
// rate is finite and positive, so no range ever holds a non-finite number. Any thread.
juce::var uploadSourceRange (juce::int64 capturedSamples, double sampleRate, double sourceStartSeconds, double viewDurationSeconds);
} // namespace teqo

// The audio processor of both deliverables: the main instance of the standalone program or
// of a plug-in instance, or a hidden worker that runs one clip's cloud job.
//
// Locks, always taken in this order: processorMutex, cloudJobLock, the workspace state's
// lock; a main processor's before those of its workers (LockOrder.h). The audio callback
// takes none of them.
class AudioPluginAudioProcessor final : public juce::AudioProcessor,
                                        public teqo::AraPlugInExtension,
                                        public juce::AudioProcessorValueTreeState::Listener,
                                        private juce::AudioProcessorParameter::Listener
{
public:
    // A main instance (false) or a hidden worker (true). Message thread.
    explicit AudioPluginAudioProcessor (bool isWorker = false);

    // Safe on any thread: timers are stopped and handed to the message thread, and a
    // running audio block is waited for.
    ~AudioPluginAudioProcessor() override;

    // One stereo input "Input" and one stereo output "Output", in that order.
    static BusesProperties defaultBuses();

    // The three host parameters in their index order: timing, transpose, blend.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Roles, tested on the live flags; any thread.

    // Constructed as a hidden worker.
    bool isWorker() const noexcept { return worker; }

    // A worker the capture timeline made for one of its takes.
    bool isClipWorker() const noexcept { return clipWorker.load(); }

    // A clip worker that works for a take of the standalone program's main processor.
    bool isStandaloneClipWorker() const noexcept { return clipWorker.load() && standaloneClipWorker.load(); }

    // Not a worker, not a clip worker, not bound to ARA, and created by a wrapper.
    bool isMainProcessor() const noexcept;

    // A main processor under the standalone wrapper.
    bool isStandaloneMainProcessor() const noexcept;

    // Marks this worker as one the capture timeline owns; once, right after construction.
    // Message thread.
    void markClipWorker() noexcept { clipWorker.store (true); }

    // Marks this clip worker as working for the standalone program's timeline; set by the
    // job hand-over. Message thread.
    void markStandaloneClipWorker() noexcept { standaloneClipWorker.store (true); }

    //==============================================================================
    // juce::AudioProcessor

    // "getTEQO" in the standalone program (its hidden workers included), the plug-in's name
    // otherwise; any thread.
    const juce::String getName() const override;

    // The device or host is about to start or has stopped playing. Hosts call these on the
    // message thread or on a thread of their own, but never while processBlock runs: they
    // hold processorMutex throughout, and everything that must run on the message thread
    // (views, the capture timeline, timers) is posted there with a weak reference.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    // The audio callback: never locks, allocates or waits. Audio thread.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    // Ends a capturing take as the audio thread would (the VST3 wrapper calls this when the
    // host stops processing): the take is then finished, written and placed. Any thread.
    void reset() override;

    // The workspace editor (editor/PluginEditor.h). Message thread.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // One program, which host program changes and renames leave alone.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The saved state: the parameter tree "TeqoParameters" with the clip's properties, its takes
    // and transport positions (PluginProcessorState.cpp). Any thread but the audio thread: a
    // host may save and restore from its own thread, and what belongs to the message thread is
    // posted there, in order.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Mono or stereo output, with an input of the same set.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Raises workspaceStateChanged and hands a new blend to the audio thread. Any thread;
    // touches only atomics.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Host integration beyond audio (PluginProcessorHost.cpp)

    // The wrappers' client extensions: AAX transport notifications and the VST3 host
    // interface query. Any thread the wrapper uses.
    using AAXExtensions = teqo::AAXTransportExtensions;
    juce::AAXClientExtensions& getAAXClientExtensions() override { return aaxExtensions; }
    juce::VST3ClientExtensions* getVST3ClientExtensions() override;

    // The hosting application and the wrapper, as service requests name them:
    // "Unknown(Standalone)", "Reaper(VST3)". Message thread.
    juce::String getHostingDAWInfo() const;

    // Stamps the ARA clip synchroniser, which then leaves the host's selection alone for a
    // moment. Message thread.
    void stampAraSelectionChange();

    // Whether this processor's editor may act on its clip: claims the ARA document's editor
    // session and the selected region for this processor. Message thread.
    bool activateAraEditorSession();

    // Cancels the job of the clip worker of the active take, or of the processor of the same
    // ARA document that owns this one's region; true when one was cancelled. Message thread.
    bool cancelAraPeerJob();

    AAXExtensions aaxExtensions;
    std::unique_ptr<teqo::ReaperTimeline> reaperTimeline;

    //==============================================================================
    // Take capture engine (PluginProcessorCapture.cpp)

    // Makes storage ready for the next take; false when refused (statusMessage says why where
    // there is a message). Message thread, or a preparation thread while the device is stopped.
    bool prepareCaptureBuffer();

    // enable: resets the take and sets recordData to !armOnly, with the clip audio gate held.
    // !enable: stops capture and finishes the spool. Not the audio thread, which starts an
    // armed take through startArmedTake.
    void enableRecording (bool enable, bool armOnly);

    // Takes the first numSamples of block into the take; returns how many it accepted.
    // Audio thread; no lock of ours, no allocation.
    int appendCaptureAudio (const juce::AudioBuffer<float>& block, int numSamples) noexcept;

    // Closes a running spool and reads the whole take back into recordBuffer; a take that cannot
    // be read back whole keeps its first seconds and leaves its spool file on disk. Not the
    // audio thread.
    void finishCaptureSpool();

    // True while a take is armed, starting, capturing or waiting to be finished. Any thread.
    bool takeUnderWay() const noexcept;

    // True while a take is captured, armed or starting: user edits of the workspace wait.
    // Any thread.
    bool takeCaptureBusy() const noexcept;

    // Ends a standalone take. Message thread (its view and timeline work is posted there otherwise).
    void finishStandaloneCapture();

    // Saves the active take into the capture timeline, creating the timeline first on a main
    // processor that has none. Message thread.
    void retainCapturedClip();

    // The capture timeline, made first on a main processor that has none; null elsewhere.
    // Message thread.
    teqo::CaptureTimelineLink* ensureCaptureTimeline();

    // The blend the clip plays: the blend value while a result is held and the blend is not
    // switched off (the original compared), else 0. Any thread; atomics only.
    float effectiveBlend() const noexcept;

    // Clears the status and the processed file path once a new take has begun. Message thread.
    void serviceCaptureSourceUi();

    // Empties the processed result. Message thread.
    void clearSample();

    // Forgets the placed result and refreshes the views. Message thread.
    void doDrawPreProcessVisualizer();

    //==============================================================================
    // Host-synchronised recording (PluginProcessorHostRecording.cpp)

    // Captures one block of a running host take. Audio thread.
    void processBlockPlayingAndRecording (juce::AudioBuffer<float>& block,
                                          const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;

    // The message-thread work that follows the start of a host take.
    void beginDawCaptureUi (std::uint64_t generation);

    // Ends a host take (only the take of this generation, when one is given). Any thread but
    // the audio thread: off the message thread only the take is finished and stored, and the
    // begin work, the timeline and the views follow on the message thread, in that order.
    void finishDawCapture (std::optional<std::uint64_t> generation = std::nullopt);

    // Renders the takes at the host position into the block: the capture timeline's clips on a
    // main processor, the loaded take elsewhere. Audio thread.
    void renderCapturedClipAudio (juce::AudioBuffer<float>& block,
                                  const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;

    // Renders the take loaded in this processor, blended with its result, at the host
    // position: a processor without a timeline of takes. Audio thread.
    void renderLoadedClipAudio (juce::AudioBuffer<float>& block,
                                const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;

    //==============================================================================
    // Take files (PluginProcessorTakeFiles.cpp) and the upload render (PluginProcessorUploadRender.cpp)

    // Writes the take (false) or the processed result (true) into the product folder; the
    // file's full path, or empty on any failure. Message thread or a job's thread.
    juce::String doDumpBuffer (bool processed);

    // One complete WAV file of the clip's source range (timing render, mono, resampled to
    // sampleRate) or of the processed result. False when there is nothing to write. Not the
    // audio thread.
    bool dumpToMemoryBlock (juce::MemoryBlock& out, float sampleRate, bool processed, bool ignoreTiming) const;

    // The amount of the current source tuning; any thread that owns the tuning members.
    float sourceTuningIntensity() const;

    // The clip's source range in samples of recordBuffer; message thread.
    std::pair<int, int> standaloneSourceRange() const;

    //==============================================================================
    // Service connection

    // Records an outcome of talking to the service and refreshes serviceOnline; any thread.
    void noteServiceConnection (bool reachable);

    // Gives this worker its owner's reachability, so it never starts unknown. Message thread.
    void adoptServiceConnection (const AudioPluginAudioProcessor& owner);

    // Checks on the background pool whether the service answers, records the outcome, keeps
    // the process button in step and then calls one of the two callbacks (an empty one is
    // skipped) on the message thread; neither once the processor is gone. The flag has no
    // effect. Message thread; returns at once.
    void checkInternetConnectionAndSetupBrowser (std::function<void()> onReachable,
                                                 std::function<void (const juce::String&)> onUnreachable,
                                                 bool);

    // Bounds the probe's request; shorter only in tests.
    int serviceProbeTimeoutMs = teqo::serviceProbe::timeoutMs;
    // The open editor's process button, registered by the newest editor while it is open.
    teqo::ProcessButtonLink* processButton = nullptr;

    //==============================================================================
    // Start of cloud processing (PluginProcessorCloudStart.cpp). Message thread unless stated.

    // Turns one processing request (the settings selection as JSON text) into a running cloud
    // job: on a worker or a processor without a wrapper it renders the clip, probes the
    // service and starts the upload thread; main processors hand the job to a worker. Does
    // nothing while `processing` is set. The outcome shows in processing, cloudJobPhase and
    // statusMessage; sourceName becomes the uploaded audio's file name.
    void startCloudProcessing (const juce::String& settingsText, const juce::String& sourceName);

    // Ends the start whose token is `token` with the user's message; any other token is ignored.
    void finishCloudJobStartup (std::uint64_t token, const juce::String& message);

    // Ends the start under way with no message; true when one was under way. A job that already
    // has its upload thread is cancelled through cloudJobCancelPending instead.
    bool cancelCloudJobStartup();

    // The clip's source range as 44.1 kHz WAV bytes for upload, with timing tightness only for
    // a plain voice conversion; false when nothing was rendered. Any thread but the audio thread.
    bool createMemoryBlock (juce::MemoryBlock& block);

    // Whether the tuned source that the clip's upload needs is ready (every clip's when `all`).
    bool sourceTuningReady (bool all);

    // The connectivity probe the start runs between preparation and upload: the processor's
    // checkInternetConnectionAndSetupBrowser, attached by the constructor (tests replace it).
    // Later, on the message thread, it calls exactly one of its callbacks, or none once the
    // processor has gone. While none is attached a start cannot check the service and ends
    // unstarted.
    using ConnectivityProbe = std::function<void (std::function<void()> onReachable,
                                                  std::function<void (const juce::String& message)> onUnreachable)>;
    ConnectivityProbe checkInternetConnection;

    // Starts the preparation and upload threads of a start; false when the thread did not start.
    std::function<bool (juce::Thread&)> startCloudJobThread = [] (juce::Thread& thread)
    {
        if (auto* upload = dynamic_cast<teqo::UploadThread*> (&thread))
            return upload->start();

        return thread.startThread (juce::Thread::Priority::normal);
    };

    // How long a start may wait for its clip to be prepared, then for the probe's answer.
    struct CloudStartTimeouts
    {
        int preparationMilliseconds = 60000;
        int probeMilliseconds = 15000;
    };
    CloudStartTimeouts cloudStartTimeouts;

    // The timer of the latest direct start, and the preparation thread of the latest start on
    // a worker (replacing it waits until the previous render has ended).
    std::unique_ptr<teqo::ProcessorTimer> cloudJobStartTimer;
    std::unique_ptr<teqo::CloudPreparationThread> cloudPreparationThread;

    //==============================================================================
    // Capture service

    // Starts the 10 ms capture-service timer that runs the message-thread side of takes; it
    // stops itself when no take needs it. No effect in a worker. Message thread.
    void startCaptureService();

    // True while the capture-service timer runs; message thread.
    bool isCaptureServiceRunning() const;

    // True when the vocal-preview policy timer exists and runs; message thread.
    bool isPolicyTimerRunning() const;

    // The periods of the two timers in milliseconds, 0 when absent or stopped; message thread.
    int policyTimerPeriod() const;
    int captureServicePeriod() const;

    //==============================================================================
    // New workspace source (PluginProcessorWorkspaceSource.cpp). Message thread.

    // Turns the workspace clip into a new clip before new source audio arrives: a new clip
    // id, no result, per-clip members back to their defaults, whatever ran for the old clip
    // ended. The recipe goes with the old clip unless `keepSetup`, or unless an ARA-bound
    // processor without take audio has the clone panel open on the clip. `keepPlayback` keeps
    // the clip playing on the standalone main processor only.
    void beginWorkspaceSource (bool keepSetup, bool keepPlayback);

    // Stops standalone clip playback and pauses this processor's audition.
    void stopStandaloneClip();

    //==============================================================================
    // Standalone transport and clip controls (PluginProcessorTransport.cpp). Message thread.

    // Starts or stops standalone playback: the timeline on the standalone main processor, the
    // clip on other standalone processors. `resume` continues where playback paused for tuning.
    void setStandaloneClipPlaying (bool playing, bool resume);

    // Moves the playhead (and on the standalone main processor the cue); false when refused.
    bool seekStandaloneClip (double seconds);
    void setStandaloneCueFollowsPlayback (bool follow);
    void setStandalonePlaybackVolume (float volume);

    bool canPlayStandaloneTimeline (bool requireTuning);
    bool canAuditionStandaloneClip (bool original) const;

    // The clip's length by its blend in samples, with that blend.
    std::pair<std::int64_t, float> standaloneClipLength() const;
    std::int64_t standalonePlaybackLength() const;
    bool standaloneResultCoversView() const;

    // The clip as heard (source tuning, blend and the result's fades), for export; empty when the
    // tuned audio it needs is not there yet.
    juce::AudioBuffer<float> createStandaloneClipBlend();

    // Space and R on the standalone program; true when the key was used.
    bool handleStandaloneTransportShortcut (const juce::KeyPress& key);
    bool handleStandaloneRecordStopShortcut (const juce::KeyPress& key);

    // Set by the editor while the transport must not move; the page's own block of native shortcuts.
    std::atomic<bool> standaloneTransportLocked { false };
    bool nativeShortcutsBlocked = false;

    //==============================================================================
    // Source tuning (PluginProcessorSourceTuning.cpp). Message thread.

    // Sets the global tuning or the current take's own (a negative amount: follow the global
    // one) as one undoable edit; key -1 and an empty scale keep the current ones. False when
    // refused, nothing changed.
    bool setSourceTuning (float amount, bool global, int key, const juce::String& scale);
    void setSourceTuningBypass (bool bypass);
    bool sourceTuningPlaybackPending();

    // Moves the host parameter "blend" to `blend` (clamped to 0..1; not finite is ignored)
    // inside a change gesture of its own unless one is already open.
    void setStandaloneClipBlend (float blend);

    //==============================================================================
    // Workspace edits and undo (PluginProcessorWorkspaceEdits.cpp). Message thread.

    // Opens one level of a nestable workspace edit; the outermost level takes the edit state
    // before the change and keeps its label. Nothing opens on a worker or while an undo is
    // applied.
    void beginWorkspaceEdit (const juce::String& label);

    // Closes one level of the open workspace edit; the outermost level records at most one edit
    // in the undo history (backing, vocal lane, global tuning or the clip's settings, in that
    // order of precedence) and lets the timeline drop takes no edit can bring back.
    void endWorkspaceEdit();

    // Closes every open level at once, and ends the page's slider gesture: what changed since
    // the outermost level opened is one edit.
    void commitWorkspaceEdit();

    // The workspace page's slider gesture: true opens the edit "Change clip settings", false
    // closes it; a begin or end that repeats the gesture's state is ignored.
    void workspaceWebEditGesture (bool begin);

    // Closes a page gesture that its page can no longer end (the page reloaded, or its
    // presentation was reset): the whole open edit is closed, and so recorded, once. Nothing
    // happens without an open gesture.
    void closeWorkspaceWebEditGesture();

    // The undoable state as one JSON object, keys in a fixed order (edits are compared by its
    // text): voice, cps, the three parameters, the recipe and page presentation, vocal lane,
    // backing track and the tunings. Shares nothing with live objects.
    juce::var workspaceEditState() const;

    // Records a change of the timeline's visible clips: the ids only `beforeIds` holds and the
    // ids only `afterIds` holds.
    void recordTimelineEdit (const juce::var& beforeIds, const juce::var& afterIds, const juce::String& label);

    // Undoes (false) or redoes (true) one workspace edit: open edits are recorded first; refused
    // while a take is captured, armed or starting, or while a replacement waits for review.
    void requestWorkspaceUndo (bool redo);

    // Applies a settings edit to this processor's own clip: `to`'s values for what differs from
    // `from`, on top of the current state.
    void applyWorkspaceEditState (const juce::var& from, const juce::var& to);

    // The message the last refused or failed undo or redo showed; the next one takes it away.
    juce::String workspaceUndoMessage;

    // Sets the standalone vocal lane (clamped to its ranges) as one "Change vocal lane" edit;
    // false when refused: not the standalone main processor, a non-finite value or unknown note,
    // a take under way, or a replacement under review.
    bool setStandaloneVocalLane (const teqo::VocalLaneSettings& settings);

    // Sets only the session tempo through setStandaloneVocalLane; nothing outside 40 to 240 bpm.
    void setStandaloneSessionTempo (float bpm);

    // A bracket for the length of a scope.
    class ScopedWorkspaceEdit
    {
    public:
        ScopedWorkspaceEdit (AudioPluginAudioProcessor& processorToEdit, const juce::String& label)
            : processor (processorToEdit)
        {
            processor.beginWorkspaceEdit (label);
        }

        ~ScopedWorkspaceEdit() { processor.endWorkspaceEdit(); }

        ScopedWorkspaceEdit (const ScopedWorkspaceEdit&) = delete;
        ScopedWorkspaceEdit& operator= (const ScopedWorkspaceEdit&) = delete;

    private:
        AudioPluginAudioProcessor& processor;
    };

    // Nesting depth of the open workspace edit (0 when none) and whether the page's slider
    // gesture holds one open.
    int workspaceEditDepth = 0;
    bool workspaceSliderGesture = false;
    // The label, the workspace clip id and the edit state of the outermost open edit.
    juce::String workspaceEditLabel;
    juce::String workspaceEditClipId;
    juce::var workspaceEditBefore;
    // True while this processor's own blend change gesture is open.
    bool blendGestureOpen = false;

    //==============================================================================
    // The standalone session. Message thread.

    // Runs one page "sessionCommand" (the page's whole command object): set by the standalone
    // program's session controller while it exists, empty otherwise.
    std::function<void (const juce::var& command)> sessionCommandHandler;
    // The session state the controller published last, which the page's state carries as
    // "sessionDocument"; void while no controller exists.
    juce::var sessionDocument;

    //==============================================================================
    // Auditions (PluginProcessorAuditions.cpp). Message thread unless stated.

    // Plays the processed result of a job from the history; standalone program only.
    bool auditionWorkspaceJob (const juce::String& jobId);

    // Plays any buffer (the vocal preview, a clone reference, a library demo) as `id`; false
    // when refused.
    bool startPreviewAudio (juce::AudioBuffer<float> audio, double sourceRate, const juce::String& id,
                            double startSeconds, bool play);

    // Pause whatever this processor auditions, the clone reference, or a library demo (every
    // demo when demoId is empty).
    void pauseWorkspaceJob();
    void pauseReferenceClip();
    void pauseLibraryDemo (const juce::String& demoId);

    // {"id", "playing", "positionSeconds", "durationSeconds"} of this processor's audition.
    juce::var workspaceJobAudition() const;

    // Renders the audition into the block, scaled by the playback volume when asked; true
    // when the block now carries it. Audio thread.
    bool renderWorkspaceAuditionAudio (juce::AudioBuffer<float>& buffer, bool applyPlaybackVolume) noexcept;

    // The clip record of a job: its local result, whose "resultPath" names the processed
    // file; void when unknown. Message thread.
    juce::var workspaceJobClip (const juce::String& jobId) const;

    //==============================================================================
    // Job event reports (PluginProcessorEventReports.cpp). Message thread; every failure is
    // silent and nothing is retried.

    // The service hears that the job's result reached the user's disk.
    void confirmResultDelivery (const juce::String& jobId);

    // A history download succeeded ("download") or failed ("download_failed"), or a drag-out
    // began ("drag_started").
    void reportCloudTransfer (const juce::String& jobId, const juce::String& action, bool automatic);

    // The result was handed to the user's project or files ("drag" or "save").
    void reportOutputHandoff (const juce::String& jobId, const juce::String& method);

    // The copy of the access token that background work reads; empty when signed out. Any
    // thread but the audio thread.
    juce::String backgroundAccessToken();

    //==============================================================================
    // Vocal previews (PluginProcessorVocalPreview.cpp). Message thread; refusals are silent.

    // Stores a new preview, then its attribution, when the preview request delivers one.
    void setVocalPreviewAudio (juce::AudioBuffer<float> dry, juce::AudioBuffer<float> wet, double expiresAtMs, double sampleRate);
    void setVocalPreviewAttribution (const juce::String& previewId, const juce::String& voice,
                                     const juce::String& microphone, int transpose);

    // WAV bytes of the dry or wet audio for the page; empty unless the preview is usable.
    juce::MemoryBlock vocalPreviewAudio (bool dry);

    // Plays the dry or wet audio as an audition.
    void auditionVocalPreview (bool dry);

    // Starts or stops playing the preview in step with the host, at the take's place.
    void setVocalPreviewFollowDaw (bool follow, bool dry);

    // Stops following and pauses the preview's audition.
    void pauseVocalPreview();

    // Forgets the preview and cancels a running preview request.
    void clearVocalPreview();

    // Starts a background read of the service's vocal-preview policy (registering or replacing
    // the processing device as the service asks) when an account is signed in, the preview
    // state belongs to it and the service is reachable.
    void refreshVocalPreviewPolicy();

    // Takes a policy read for `token` by request `generation` (void when none came): dropped
    // when the account or a newer request moved on; otherwise copied into the page's object.
    void acceptVocalPreviewPolicy (const juce::String& token, int generation, const juce::var& policy);

    // Submits the take's recording to the source-register analysis (nothing while a take is
    // captured, armed, requested or starting, while the microphone is asked for, while an ARA
    // source is still synchronised, or when there is no recording) and returns the latest
    // result, for the page's "sourceRegister". Message thread.
    juce::var sourceRegisterState();

    //==============================================================================
    // Account

    // Signs the processor in with the access token, or out with an empty one; the policy
    // timer runs while signed in. Message thread.
    void setAccessToken (const juce::String& token);

    // The signed-in account's access token, empty when signed out. Any thread.
    juce::String accessToken();

    //==============================================================================
    // Real-time hand-over

    // One frame of a vocal preview that follows the host transport.
    using VocalPreviewRenderFrame = teqo::VocalPreviewRenderFrame;

    // Hands backingTrack (possibly none) to the audio thread and sets its end sample; the slot
    // that comes back is emptied here, so a replaced track is freed on this thread. Message
    // thread.
    void publishBackingPlayback();

    //==============================================================================
    // Standalone backing track and monitoring (PluginProcessorBacking.cpp). Message thread;
    // on any processor but the standalone main instance they do nothing.

    // Takes the loader's finished work: places tracks, records the import's undo step, applies
    // a reliable analysed tempo once, and reloads after a sample-rate change.
    void pollStandaloneBacking();

    // Adopts a saved backing state: the range of the placed track, a reload of its file, or,
    // with no id, the removal of the track. True when adopted or a load started.
    bool restoreStandaloneBacking (const juce::var& state);

    // Starts importing an audio file as the new backing track; false when refused (a take is
    // captured, a replacement prompt is staged, or the file is missing).
    bool importStandaloneBacking (const juce::File& file, const juce::String& name);

    // The user's edits of the placed track (PluginProcessorBackingEdits.cpp), each one undoable
    // edit; refused silently, except the range edit, which says why in `message`.
    void removeStandaloneBacking();
    void setStandaloneBackingVolume (float volume);
    bool editStandaloneBacking (const juce::String& id, const teqo::StandaloneClipRange& before, const teqo::StandaloneClipRange& after,
                                juce::String& message);
    void respondStandaloneBackingKey (const juce::String& id, bool apply);

    // Sets the vocal lane's tempo to the analysed tempo of the placed track `id` when reliable.
    void useStandaloneBackingTempo (const juce::String& id);

    // The placed track, or none. Any thread but the audio thread.
    std::shared_ptr<const teqo::BackingTrackData> standaloneBackingAudio();

    // The backing state for the workspace page: a copy of the saved state with the volume, the
    // loading flags, the message, whether edits are locked, and whether the key is offered and
    // the analysed tempo is reliable and in use.
    juce::var standaloneBackingSnapshot();

    // Drops the loader and the placed track and clears every backing flag (a state load).
    void resetStandaloneBacking();

    // false: makes any running monitoring request obsolete, clears its pending flag and switches
    // the audible monitor off; returns whether this is the standalone main instance. true: turns
    // the monitor on when the route allows it and the device is prepared; returns whether it is on.
    bool setStandaloneMonitoring (bool on);

    // Copies the global tuning into the microphone monitor's atomics. Any thread that owns the
    // tuning members.
    void publishMonitorSettings() noexcept;

    // The process-wide counter that gives each processor its audition owner id.
    static std::atomic<std::int64_t> nextAuditionOwner;

    static constexpr int recordBufferChannels = 2;
    static constexpr int recordBufferSamples = 5'000'000;
    static constexpr int policyTimerMilliseconds = 1000;
    static constexpr int captureServiceMilliseconds = 10;

    // The members below are declared in the order in which they are constructed. Many
    // subsystems read and write them directly, each on the thread its comment names.

private:
    // Kind of instance.
    const bool worker;
    std::atomic<bool> clipWorker { false };
    std::atomic<bool> standaloneClipWorker { false };

public:
    bool timelineTransfer = false;
    std::atomic<bool> sourceSyncing { false };
    std::atomic<bool> streamCaptureEnabled { true };

    //==============================================================================
    // Source tuning settings (message thread) and their copies for the audio thread.
    teqo::SourceTuningMembers sourceTuning;
    std::atomic<float> monitorTuningAmount { 0.0f };
    std::atomic<int> monitorTuningKey { 0 };
    std::atomic<int> monitorTuningScale { 0 }; // 1 major, 2 minor, 0 chromatic

    //==============================================================================
    // The standalone main instance's microphone monitor: created by its first preparation and
    // run by the audio thread alone. The message thread switches it with these atomics; every
    // preparation and release switches it off.
    std::unique_ptr<teqo::StandaloneMicrophoneMonitor> microphoneMonitor;
    std::atomic<bool> monitorEnabled { false };
    std::atomic<bool> monitorRouteBlocked { false };
    std::atomic<bool> monitorPrepared { false };
    std::atomic<std::uint64_t> monitorGeneration { 0 };

    //==============================================================================
    // Standalone clip view and timeline (message thread; the atomics are read by the
    // audio thread).
    double standaloneClipSourceStart = 0.0;
    double standaloneClipViewDuration = -1.0;
    double standaloneResultSourceStart = 0.0;
    // Overdub: set by the record controls, read by the host's save thread.
    std::atomic<bool> recordOverExistingClips { false };
    std::atomic<std::int64_t> standaloneTimelineCue { 0 };
    std::atomic<bool> standaloneTimelineCueFollows { true };
    std::atomic<bool> standaloneTimelineCuePending { false };
    juce::var standaloneBackingTrack;

    //==============================================================================
    // Workspace texts (message thread). The voice is also restored on a host's thread.
    teqo::SharedText voice;
    int cps = 0;
    std::atomic<bool> workspaceImportedAudio { false }; // the audio thread reads it too
    juce::String statusMessage;

    //==============================================================================
    // Take capture: requests between the message thread and the audio thread are atomic
    // flags that the receiving side takes back with an exchange.
    teqo::RecursivePriorityMutex processorMutex { worker ? teqo::LockRank::workerProcessor : teqo::LockRank::processor };
    std::atomic<bool> recordData { false };
    std::atomic<bool> captureArmed { false };
    std::atomic<bool> inProcessBlock { false };
    std::atomic<bool> newTakePending { false };
    std::atomic<bool> dawTakeBeginPending { false };
    std::atomic<bool> dawTakeFinishPending { false };
    // A host take finished off the message thread: its new source has not begun there yet, so
    // nothing may store the take under the previous clip meanwhile.
    std::atomic<bool> hostTakeSourcePending { false };
    std::atomic<bool> standaloneStopRequested { false };
    std::atomic<std::uint64_t> takeGeneration { 0 };
    std::atomic<bool> captureBlocked { false };
    std::atomic<bool> recordControlsBusy { false };
    std::atomic<bool> recordRequested { false };
    // The standalone program's microphone request: pending while it waits for an answer; a new
    // generation makes the answer to an older request obsolete.
    std::atomic<bool> microphoneRequestPending { false };
    std::atomic<std::uint64_t> microphoneRequestGeneration { 0 };
    std::atomic<bool> standaloneRecordStarting { false };
    // A clone reference is being recorded from the microphone (the page's recorder).
    std::atomic<bool> referenceRecording { false };
    std::atomic<bool> standaloneClipPlaying { false };
    std::atomic<bool> outputResetPending { true };
    std::atomic<bool> laneResetPending { true };
    std::atomic<bool> clipBlendResetPending { true };
    // Counts the blend resets of commands and finished jobs, so that a published result's
    // player jumps to the new blend rather than gliding to it.
    std::atomic<std::uint64_t> clipBlendSnapCount { 0 };
    void raiseClipBlendReset() noexcept
    {
        clipBlendResetPending.store (true);
        clipBlendSnapCount.fetch_add (1);
    }
    std::atomic<bool> backingGainResetPending { false };

    // Take storage and the live peak table. recordBuffer refers to calloc'd storage, so pages
    // that no take touched cost no memory; the audio thread writes it only while recordData.
    juce::HeapBlock<float> preparedCaptureStorage;
    juce::AudioBuffer<float> preparedCaptureBuffer;
    std::atomic<bool> captureBufferPrepared { false };
    std::int64_t preparedCaptureCapacity = 0;
    std::unique_ptr<teqo::CaptureSpool> preparedSpool;
    std::unique_ptr<teqo::CaptureSpool> activeSpool;
    std::atomic<std::int64_t> captureCapacity { recordBufferSamples };
    int appliedLimitSeconds = 90;
    std::atomic<int> recordingLimitSeconds { 90 };
    std::atomic<double> recordedSeconds { 0.0 };
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<std::uint32_t> inputLevelTime { 0 };
    std::unique_ptr<std::atomic<float>[]> livePeaks; // positive and negative peak per pair
    int samplesPerPeak = 256;
    int livePeakCount = 0;
    double livePeakSampleRate = 44100.0;
    int peakSamplesCounted = 0;
    float currentPeakPositive = 0.0f;
    float currentPeakNegative = 0.0f;
    std::atomic<int> publishedPeakSamples { 0 };
    std::atomic<std::uint64_t> livePeakGeneration { 0 };
    bool standaloneTakeMode = false;

    // Host takes: positions written by the audio thread while capturing and read by the
    // message thread once it has stopped the take and waited for the block to end; the page's
    // state reads the start's published sample at any time.
    teqo::TakeStartPosition startPos;
    juce::Optional<juce::AudioPlayHead::PositionInfo> endPos;
    std::atomic<std::int64_t> captureStartSample { 0 };
    int lastBlockLength = 0;
    std::mutex dawCaptureMutex;

    // The host transport as the views read it.
    teqo::HostTimelineState hostTimeline;
    // The host transport as this processor's ARA playback renderer last saw it; the document
    // controller keeps a weak reference to it for the timelines of every processor.
    const std::shared_ptr<teqo::HostTimelineState> araTransport = std::make_shared<teqo::HostTimelineState>();

    // The hand-over of the clip's audio, positions and timeline to the audio thread: whatever
    // replaces them holds a Replacement (the audio thread leaves them alone from its next block
    // on, and the running block is waited for); whatever reads their storage off the audio
    // thread holds a Reading (an armed take then starts a block later).
    teqo::AudioThreadGate clipAudioGate;

    // The capture timeline of a main processor (or a test's stand-in); replaced only with the
    // gate held, so the audio thread never plays a timeline that is being destroyed.
    teqo::GatedOwner<teqo::CaptureTimelineLink> captureTimeline { clipAudioGate };
    // Made when an ARA host binds the processor; declared after the capture timeline so that
    // it is destroyed first.
    std::unique_ptr<teqo::AraClipSynchronizerLink> araClipSynchronizer;
    // Raised by page commands that change the clip; the ARA clip synchroniser's timer takes it
    // (with an exchange) and flushes the clip's pending changes to its archive.
    std::atomic<bool> araClipFlushPending { false };
    // The newest open editor's take view: what take capture tells the editor; registered by the
    // editor while it is open, and so also the processor's pointer to that editor.
    teqo::TakeViewLink* takeView = nullptr;
    std::atomic<std::uint64_t> audioPrepareGeneration { 0 };

    //==============================================================================
    // Service connection and cloud jobs.
    std::atomic<bool> serviceOnline { false };
    teqo::ServiceConnection serviceConnection { serviceOnline };
    std::atomic<bool> processing { false };
    std::atomic<std::uint64_t> cloudJobGeneration { 0 };
    std::atomic<double> cloudJobStartTime { 0.0 };
    std::atomic<bool> cloudJobCancelPending { false };
    teqo::RecursivePriorityMutex cloudJobLock { worker ? teqo::LockRank::workerCloudJob : teqo::LockRank::cloudJob };

    // What the running job's result handlers set (any thread).
    std::atomic<bool> resultDelivered { false };
    // The current job's thread (new or resumed) and the current recovery's. Storing a new one
    // stops and deletes the old one at once, on the caller's thread. Message thread.
    std::unique_ptr<teqo::UploadThread> uploadThread;
    std::unique_ptr<teqo::UploadThread> recoveryThread;
    // False while an ARA region's archived result does not cover the whole region.
    std::atomic<bool> resultRangeComplete { true };

    // The signed-in account's access token; under cloudJobLock. The saved cloud job and the
    // job phase are with the saved state below.
    juce::String cloudAccessToken;

    // The token of the account the processor is signed in with; set with the access token on
    // sign-in, cleared on sign-out. Message thread.
    juce::String accountToken;

    // The one-thread pool of the job event reports, made by the first report that passes its
    // checks; the destructor drops queued reports and waits for a running one.
    std::unique_ptr<juce::ThreadPool> eventReportPool;

    // The account's processing history on the page (message thread; WorkspaceHistory.h). Kept
    // here so that closing and reopening the editor keeps what was loaded.
    juce::String jobHistoryAccount;
    juce::String jobHistoryCursor;
    juce::String jobHistoryMessage;
    bool jobHistoryBusy = false;
    bool jobHistoryLoaded = false;
    std::int64_t jobHistoryGeneration = 0;
    teqo::WorkspaceHistoryDownloads historyDownloads;

    //==============================================================================
    // The undo history of the workspace: this processor's own, made before the workspace
    // state, or the ARA document's shared one once a host binds the processor. Message thread.
    std::shared_ptr<teqo::WorkspaceUndoHistory> undoHistory = std::make_shared<teqo::WorkspaceUndoHistory>();

    // The clip in front of the user; its own lock is the innermost of the processor's.
    teqo::PluginWorkspaceState workspace;

    // Keeps the shared pool of background service requests available while the processor
    // lives; the last owner to go drains it.
    teqo::BackgroundTaskOwner backgroundTasks;

    // The voice catalogue: public catalogue, model displays, personal list and favourites.
    teqo::ProcessorCatalogue catalogue { *this };

    //==============================================================================
    // Audio of the clip. recordBuffer is allocated once, at construction.
    juce::HeapBlock<float> recordBufferStorage;
    juce::AudioBuffer<float> recordBuffer;
    std::atomic<std::int64_t> recordBufferLen { 0 };
    juce::AudioBuffer<float> processedBuffer;
    std::atomic<std::uint64_t> processedGeneration { 0 };
    std::atomic<bool> processedAvailable { false };
    bool processedPlaced = false;
    std::shared_ptr<const juce::AudioBuffer<float>> tunedSource;
    // The source tuning is bypassed for this clip (message thread).
    bool sourceTuningBypass = false;
    // Written by host and job threads too: replaced and read whole.
    teqo::SharedText userRecordingFilePath;
    teqo::SharedText processedRecordingFilePath;
    double clipPositionSampleRate = 44100.0;
    juce::AudioFormatManager formatManager;

    //==============================================================================
    // Host parameters and blend. The blend atomics are written only by parameterChanged and
    // by state loading, and read by the audio thread.
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float> standaloneClipBlend { 1.0f };
    std::atomic<bool> blendSilent { false };
    std::atomic<bool> workspaceStateChanged { false };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> clipBlendRamp;

    //==============================================================================
    // Real-time hand-over, auditions, previews and the vocal lane.
    const std::int64_t auditionOwner;
    teqo::ProcessorAuditions auditions { (std::uint64_t) auditionOwner };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> playbackVolumeRamp;
    teqo::VocalPreview vocalPreview;
    // Counts policy requests; a reply of an older one is dropped. Message thread.
    int vocalPreviewPolicyGeneration = 0;
    // Wall-clock milliseconds before which the timer asks for no policy. Message thread.
    double vocalPreviewPolicyDue = 0.0;
    // The register of the recorded vocal, analysed on a thread of its own; the page's state
    // snapshot submits the recording and reads the result. Message thread.
    teqo::SourceRegisterAnalysis sourceRegister;
    bool libraryPreviewThroughDaw = false;
    teqo::RealtimeVocalLane standaloneVocalLane;
    teqo::StandaloneVocalEffects laneEffects; // audio thread, prepared with the device
    std::atomic<float> standalonePlaybackVolume { 0.25f };
    teqo::StandaloneOutputStage outputStage; // audio thread
    std::atomic<std::int64_t> standaloneTimelinePosition { -1 };

    // The placed backing track (message thread; none until one is loaded), its hand-over to
    // the audio thread and the audio thread's view of it. The audio thread only borrows the
    // track from its slot, so it never frees one.
    std::shared_ptr<const teqo::BackingTrackData> backingTrack;
    teqo::RealtimeAudioState<std::shared_ptr<const teqo::BackingTrackData>> backingPlayback;
    const teqo::BackingTrackData* currentBacking = nullptr;
    std::atomic<float> backingVolume { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> backingGainRamp;
    std::atomic<std::int64_t> backingEndSample { 0 };
    // The loader (made on first use), the state a running load adopts, the page's sentence and
    // the load's progress. Message thread, except the reload request that preparation sets.
    std::unique_ptr<teqo::BackingTrackLoader> backingLoader;
    juce::var backingPendingState;
    juce::String backingMessage;
    bool backingLoading = false;
    bool backingAnalysing = false;
    bool backingImport = false;
    bool backingTempoPending = false;
    std::atomic<bool> backingReloadRequested { false };
    std::uint64_t backingLoadGeneration = 0;
    // The vocal lane's tempo revision when the running import began.
    std::uint64_t backingTempoRevisionAtImport = 0;

    //==============================================================================
    // The workspace web view kept, page loaded, between two editors, with what it was parked
    // under. Only the editor fills and empties it (message thread); the destructor deletes a
    // parked view on the message thread.
    struct ParkedWorkspace
    {
        std::unique_ptr<PluginWorkspaceComponent> host;
        juce::String accountName;
        juce::String accessToken;
        std::int64_t stateGeneration = 0;
        juce::String warmResumeKey;
        juce::var presentation;
    };
    ParkedWorkspace parkedWorkspace;

    //==============================================================================
    // The current clip record (PluginProcessorClipRecord.cpp). Message thread.

    // The clip this processor holds, as a new JSON object: the local clip record of the
    // workspace and the base of its local results. Message thread (the job thread too).
    juce::var currentLocalClip() const;

    // The clip's transpose: a whole clone transpose from -24 to 24, else the host parameter.
    // Message thread.
    double workspaceTranspose() const;

    // Stores the current clip record as a local clip, with a finished result that matches
    // the recipe. Does nothing during a take or a job, or without a source file. Message thread.
    void rememberLocalClip();

    // Records that the processed audio now held is the result of `jobId`. Message thread.
    void rememberJobResult (const juce::String& jobId);

    // Replaces the clip with a reopened one in one pass under processorMutex, the workspace
    // state's lock inside it: audio, paths, flags, positions, the standalone clip settings, the
    // recipe from the clip record, voice and cps. The audio and positions go in with the clip
    // audio gate held. Refused (nothing changes) while a take is under way. Message thread.
    void replaceClip (juce::AudioBuffer<float> source, double sourceSeconds, juce::AudioBuffer<float> processed,
                      bool resultLoaded, const juce::var& record);

    // Stores a saved ARA timeline view (void when the viewport refuses it) and returns the
    // new view revision. Message thread.
    std::uint64_t saveAraTimelineView (const juce::var& view);

    // Stores a loaded ARA timeline view at once and shares it with the document on the
    // message thread. Any thread.
    void restoreAraTimelineView (const juce::var& view);

    // A copy of the stored ARA timeline view, void when none. Any thread.
    juce::var savedAraTimelineView() const;

    // The visible duration of the standalone clip in seconds: the view range when one is
    // set, else the whole recording. Message thread.
    double standaloneViewDuration() const;

    // The source tuning in effect for this processor's role. Message thread.
    teqo::SourceTuningSettings sourceTuningSettings() const;

    // The standalone main processor, or a standalone clip worker it handed a job to: both
    // carry the clip's view range and tunings. Any thread.
    bool carriesStandaloneView() const noexcept { return isStandaloneMainProcessor() || isStandaloneClipWorker(); }

    // Start of the clip's audio in the host's audio source, seconds; negative when unknown.
    double araSourceStart = -1.0;
    // The host transport position captured when the take began.
    std::optional<juce::AudioPlayHead::PositionInfo> startPosition;
    // The processed-file recovery record (a ProcessedFileRecovery).
    std::unique_ptr<teqo::ResultRecoveryRecords> resultRecoveryRecords;
    // The ARA clip synchroniser's share of the document's timeline view; set by it.
    teqo::AraTimelineViewShare* araTimelineViewShare = nullptr;

    //==============================================================================
    // Saved state (PluginProcessorState.cpp).

    // The job the saved state carries; guarded by cloudJobLock.
    teqo::SavedCloudJob savedCloudJob;
    // The saved job is to be resumed by the saved-job timer.
    std::atomic<bool> savedCloudJobPending { false };
    // A teqo::cloudJobPhase value.
    std::atomic<int> cloudJobPhase { 0 };
    // The processed file is missing and is to be fetched again.
    std::atomic<bool> processedFileRecoveryNeeded { false };
    std::atomic<bool> processedFileRecoveryRunning { false };
    // Grows by one with every accepted load; warm resume compares it.
    std::atomic<std::uint64_t> stateGeneration { 0 };
    // A standalone monitoring request is running; a load switches monitoring off and makes the
    // request obsolete.
    std::atomic<bool> standaloneMonitoringRequested { false };
    std::atomic<std::uint64_t> monitoringRequestGeneration { 0 };
    // The notice the page shows about the clip (message thread).
    juce::String processingNotice;
    // Length of the clip's recording in seconds, kept apart for an ARA-bound processor.
    double standaloneClipDuration = 0.0;
    double araClipDuration = 0.0;
    teqo::WorkspaceCloneReferences cloneReferences;
    // Seams to the portrait cache and to the resume and recovery work; null until attached.
    teqo::PortraitCacheLink* portraitCache = nullptr;
    // The account side of vocal previews; null until sign-in attaches it.
    teqo::VocalPreviewAccountLink* vocalPreviewAccount = nullptr;
    std::unique_ptr<teqo::SavedJobWork> savedJobWork;
    // Ticks every 1000 ms after a load that left a job to resume or a file to recover.
    std::unique_ptr<teqo::ProcessorTimer> savedJobTimer;

    //==============================================================================
    // Saved-job resume and processed-file recovery (PluginProcessorSavedJobs.cpp). Message
    // thread unless stated.

    // Continues the saved cloud job on its own account and clip; one resume per sign-in token.
    void resumeSavedCloudJob();

    // Starts fetching the missing processed file again when everything allows it.
    void recoverMissingProcessedFile();

    // Arms the recovery of a reopened history job's processed file (its clip setup object).
    void activateProcessedFileRecovery (const juce::var& clip);

    // Takes a recovery's outcome: adopts the recovered file, refuses a stale one silently, or
    // shows why the recovery failed.
    void acceptRecoveredProcessedFile (const teqo::ProcessedResultRecoveryRequest& request,
                                       std::shared_ptr<teqo::RecoveredProcessedFile> recovered, const juce::String& message);

    // The signed-in account as the sign-in hands it over; also this processor's access token.
    // A new sign-in lets failed recoveries be tried again.
    void setAccountAccess (const juce::String& accountName, const juce::String& accessToken);

    // Creates the saved-job timer when there is none and (re)starts it.
    void armSavedJobTimer();

    // The saved-job work that this processor does itself: resume, then recover.
    std::unique_ptr<teqo::SavedJobWork> ownSavedJobWork();

    // The account access: name and token; under cloudJobLock.
    juce::String accountAccessName;
    juce::String accountAccessToken;
    // The access token of the last resume started.
    juce::String lastResumeToken;
    // Raised whenever a running recovery becomes obsolete. Any thread.
    std::atomic<std::uint64_t> recoveryGeneration { 0 };
    // The account's cloud audio recovery setting ({"enabled"}) and the token it was read for;
    // under cloudJobLock.
    juce::var audioRecoverySetting;
    juce::String audioRecoverySettingToken;
    // The recovery thread's clock and pauses; tests replace them.
    teqo::RecoveryClock recoveryClock;
    // Recoveries of one job that found the service unreachable, counted until a load, a
    // reopened job or a sign-in; past the bound they are not re-armed.
    juce::String unreachableRecoveryJobId;
    int unreachableRecoveryFailures = 0;
    static constexpr int maxUnreachableRecoveries = 3;

    //==============================================================================
    // The signed-in account: the sign-in state, the account records and caches that outlive
    // the editor, and the processor's side of sign-in, refresh and sign-out (account/).
    teqo::ProcessorAccount account { *this };
    // The sign-in page's forms' side of the processor: its sign-in state and session generation.
    teqo::ProcessorSignIn signIn { *this };

    // The public resources the workspace page handed over; a new page starts with a copy of
    // them. Message thread.
    teqo::PublicResourceCache publicResources;

    //==============================================================================
    // The timeline's views, the standalone take start and the timeline export. Message thread.

    // The clips and transport every timeline view draws (PluginProcessorTimelineViews.cpp):
    // stores the active take first, and makes the timeline of a main processor that has none.
    teqo::AraTimelineSnapshot araTimelineSnapshot();
    // Makes the clip with this snapshot id the processor's clip; false with the reason otherwise.
    bool selectAraTimelineClip (std::uint64_t id, juce::String& message);
    // The thumbnail store the timeline views share; never empty.
    std::shared_ptr<teqo::TimelineWaveformCache> timelineWaveformCache();
    // The play head the timeline views draw, from the best source this processor has, and the
    // bar marks within [start, end] seconds, at most `maxTicks` (at least 1) and never more than
    // 128 (PluginProcessorTimelineRuler.cpp).
    teqo::HostTimelineFrame araTimelineTransport();
    std::vector<teqo::AraTimelineTick> araTimelineRuler (double start, double end, int maxTicks);
    // The ARA renderers follow the processor's preparation; any thread but the audio thread.
    void prepareAraRenderers (double sampleRate, int samplesPerBlock);
    void releaseAraRenderers();

    // Where a standalone take may start (PluginProcessorTakeStart.cpp): with Overdub off, not
    // inside a visible clip. Position in samples at the processor's rate; none: the playhead.
    juce::Result standaloneCapturePositionStatus (std::optional<std::int64_t> position);
    // Starts capturing a standalone take at the position; false when a gate refused (a refused
    // position leaves its message in statusMessage).
    bool beginStandaloneCapture (std::optional<std::int64_t> position, bool withPlayback);

    // Moves or trims the take with this snapshot id (PluginProcessorClipRanges.cpp): false
    // without a message outside the standalone main processor or without a timeline, else the
    // timeline's answer.
    bool editStandaloneClip (std::uint64_t sequence, const teqo::StandaloneClipRange& before, const teqo::StandaloneClipRange& after,
                             juce::String& message);
    // Whether one more clip fits on the timeline; false sets "Remove a clip before adding more.".
    bool canAppendStandaloneClip();
    // Puts the stored take range right after the last visible placed clip, so the next stored
    // take lands there.
    void placeStandaloneClipAtEnd();

    // Renders the whole timeline (empty clip id) or one clip into the file on a thread of its own
    // (PluginProcessorTimelineExport.cpp): empty when started, else the refusal to show.
    juce::String beginStandaloneTimelineExport (const juce::File& target, const juce::String& clipId);
    // Asks a running export to end; it ends with "Timeline export cancelled.".
    void cancelStandaloneTimelineExport();

    std::shared_ptr<teqo::TimelineWaveformCache> waveformCache;
    // The latest export; kept until the next replaces it. Destroyed before the timeline it reads.
    std::unique_ptr<teqo::TimelineExportJob> timelineExportJob;

private:
    // Applies one undo or redo through the owner of what it changed; false when refused.
    bool applyUndoEdit (const teqo::WorkspaceUndoHistory::Edit& edit, const juce::var& from, const juce::var& to, juce::String& message);

    // Gives the request to a worker processor: false when this processor runs it itself.
    bool handOverCloudJob (const juce::String& settingsText, const juce::String& sourceName);

    // Makes, readies and installs the worker of the active timeline clip; null (silently) when
    // the clip cannot take a job now. Message thread.
    AudioPluginAudioProcessor* makeTimelineClipWorker();

    // The parts of a load (PluginProcessorState.cpp).
    void resetForLoad();
    void restoreSavedCloudJob (const teqo::processorState::LoadedState& loaded);
    void restorePositions (teqo::processorState::LoadedState& loaded);
    void restoreClipAudio (const teqo::processorState::LoadedState& loaded);
    juce::ValueTree savedCapturedClips();
    // Rebuilds the timeline from the takes of the last load, unless that was done already.
    void restorePendingCapturedClips (const juce::ValueTree& clips);

    // True while processed audio for the current source is held. Message thread.
    bool holdsProcessedAudio() const noexcept { return processedBuffer.getNumSamples() > 0; }

    // The ARA timeline view kept (any thread) and handed to the document's share (message thread).
    juce::var storeAraTimelineView (const juce::var& view);
    void shareAraTimelineView (const juce::var& stored);

    // The "capturedClips" tree a host saving on its own thread writes: the one the message
    // thread last saved or loaded.
    juce::ValueTree capturedClipsForHostSaves() const;
    void keepCapturedClipsForHostSaves (const juce::ValueTree& clips);
    juce::ValueTree emptyCapturedClips() const;
    mutable juce::SpinLock capturedClipsLock;
    juce::ValueTree capturedClipsCopy;
    std::atomic<bool> capturedClipsRestorePending { false };

    mutable juce::SpinLock araTimelineViewLock;
    juce::var araTimelineView;
    std::atomic<std::uint64_t> araTimelineViewRevision { 0 };

private:
    // ARA: the host bound this instance to a document. Message thread.
    void didBindToARA() override;

    // The capture-service step: the message-thread side of take start and finish.
    void serviceCapture();

    // Ends capturing and waits, without a lock, until the audio thread has left its block.
    void stopCapturingAndLeaveAudioCallback();

    // Takes back a pending new-take notice and clears the old take's status and processed file.
    void forgetOldTakeWhenNewOneBegan();

    // Listens to the host parameters themselves, in this order: hosts automate them from the
    // audio thread, where the parameter tree's listener list allocates on its first call.
    static constexpr const char* listenedParameters[] { "transpose", "timing", "blend" };
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void applyBlend (float newValue) noexcept;

    // The raw parameter values, read by the audio callback.
    juce::RangedAudioParameter* blendParameter = nullptr;
    std::atomic<float>* blendValue = nullptr;
    std::atomic<float>* timingValue = nullptr;

    // Allocates the zeroed record buffer of the constructor.
    void allocateRecordBuffer();

    // Set by the audio thread at the start of each block: whether the gate let it use the
    // clip's audio, positions and timeline in this block. Audio thread only.
    bool clipAudioOpen = false;

    // The capture timeline as this block may use it: none while the gate is held. Audio thread.
    teqo::CaptureTimelineLink* audioTimeline() const noexcept { return clipAudioOpen ? captureTimeline.forAudioThread() : nullptr; }

    // The begin work of a host take: a new workspace source without the old result. Message thread.
    void beginHostTakeSource();

    // Starts an armed host take in this block, unless the take storage is being read elsewhere
    // (the take then starts with a later block). Audio thread.
    void startArmedTake() noexcept;

    // Resets the take and swaps in the prepared storage; the caller keeps the audio thread away
    // from the take storage meanwhile (or is the audio thread itself).
    void resetTakeStorage() noexcept;

    // Ends a take from the audio thread or a host's reset: the finish is requested before the
    // capturing flag goes, so the capture service never sees neither of them. Any thread.
    void requestTakeFinish() noexcept;

    // The parts of the callback and the capture engine.
    void processHostBlock (juce::AudioBuffer<float>& buffer) noexcept;
    void processStandaloneBlock (juce::AudioBuffer<float>& buffer) noexcept;
    void runMicrophoneMonitor (const juce::AudioBuffer<float>& input) noexcept;
    void mixBackingForTake (juce::AudioBuffer<float>& buffer, std::int64_t timelineSample, int capturedSamples) noexcept;
    void playStandaloneTimeline (juce::AudioBuffer<float>& buffer) noexcept;
    void playOwnStandaloneClip (juce::AudioBuffer<float>& buffer) noexcept;
    void writeStandaloneSnapshot() noexcept;
    void writeHostSnapshot (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
    void writeInvalidSnapshot() noexcept;
    void updateLivePeaks (const juce::AudioBuffer<float>& block, int numSamples) noexcept;
    void finishTakeStorageAfterStop();
    void placeFinishedTake (bool standalone);
    void runOnMessageThread (std::function<void (AudioPluginAudioProcessor&)> work);
    void waitForAudioBlockToEnd() const noexcept;
    std::optional<std::int64_t> takeStartSample() const noexcept;
    teqo::AuditionBlockers auditionBlockers() const noexcept;
    // Queues a report unless the pool already holds queueLimit jobs; false when dropped.
    bool queueEventReport (int queueLimit, std::function<void()> report);
    void renderVocalPreviewFollow (juce::AudioBuffer<float>& buffer, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;

    // Asks for the vocal-preview policy when it is due, while signed in; only a main processor has it.
    std::unique_ptr<teqo::ProcessorTimer> policyTimer;
    std::unique_ptr<teqo::ProcessorTimer> captureServiceTimer;

    // Posted calls hold weak references; the destructor clears the master early so they
    // find no processor while it is being torn down.
    juce::WeakReference<AudioPluginAudioProcessor>::Master weakReferenceMaster;
    // The name the framework's weak reference looks the master up by.
    juce::WeakReference<AudioPluginAudioProcessor>::Master& masterReference { weakReferenceMaster };
    friend class juce::WeakReference<AudioPluginAudioProcessor>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
