#pragma once

#include "ara/AraDocumentController.h"
#include "processor/ProcessorTimer.h"
#include "processor/RealtimeAudioState.h"
#include "processor/RecursivePriorityMutex.h"
#include "processor/ServiceConnection.h"
#include "processor/VocalLaneSettings.h"
#include "workspace/PluginWorkspaceState.h"
#include "workspace/SourceTuningSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace teqo
{
// The host parameter "blend": 0 to 1, shown as a percentage with one decimal place.
std::unique_ptr<juce::AudioParameterFloat> workspaceBlendParameter();
} // namespace teqo

// The audio processor of both deliverables: the main instance of the standalone program or
// of a plug-in instance, or a hidden worker that runs one clip's cloud job.
//
// Locks, always taken in this order: processorMutex, cloudJobLock, the workspace state's
// lock. The audio callback takes none of them.
class AudioPluginAudioProcessor final : public juce::AudioProcessor,
                                        public teqo::AraPlugInExtension,
                                        public juce::AudioProcessorValueTreeState::Listener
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

    // The device or host is about to start or has stopped playing; message thread.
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

    // Ends capturing (the capturing flag only); any thread.
    void reset() override;

    // The editor comes with the editor shell; until then the processor has none.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // One program, which host program changes and renames leave alone.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The saved state: the parameter tree with the root "savedParams"; any thread the host uses.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Mono or stereo output, with an input of the same set.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Raises workspaceStateChanged and hands a new blend to the audio thread. Any thread;
    // touches only atomics.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Service connection

    // Records an outcome of talking to the service and refreshes serviceOnline; any thread.
    void noteServiceConnection (bool reachable);

    // Gives this worker its owner's reachability, so it never starts unknown. Message thread.
    void adoptServiceConnection (const AudioPluginAudioProcessor& owner);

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
    // Real-time hand-over

    // One frame of a vocal preview that follows the host transport.
    struct VocalPreviewRenderFrame
    {
        std::shared_ptr<const juce::AudioBuffer<float>> dry;
        std::shared_ptr<const juce::AudioBuffer<float>> wet;
        double sampleRate = 44100.0;
        std::int64_t hostStartSample = 0;
    };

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
    std::atomic<float> liveTuningAmount { 0.0f };
    std::atomic<int> liveTuningKey { 0 };
    std::atomic<int> liveTuningScale { 0 };

    //==============================================================================
    // Standalone clip view and timeline (message thread; the atomics are read by the
    // audio thread).
    double standaloneClipSourceStart = 0.0;
    double standaloneClipViewDuration = -1.0;
    double standaloneResultSourceStart = 0.0;
    bool recordOverExistingClips = false;
    std::atomic<std::int64_t> standaloneTimelineCue { 0 };
    std::atomic<bool> standaloneTimelineCueFollows { true };
    std::atomic<bool> standaloneTimelineCuePending { false };
    juce::var standaloneBackingTrack;

    //==============================================================================
    // Workspace texts (message thread).
    juce::String voice;
    int cps = 0;
    bool workspaceImportedAudio = false;
    juce::String statusMessage;

    //==============================================================================
    // Take capture: requests between the message thread and the audio thread are atomic
    // flags that the receiving side takes back with an exchange.
    teqo::RecursivePriorityMutex processorMutex { teqo::RecursivePriorityMutex::Rank::processor };
    std::atomic<bool> recordData { false };
    std::atomic<bool> captureArmed { false };
    std::atomic<bool> inProcessBlock { false };
    std::atomic<bool> newTakePending { false };
    std::atomic<bool> dawTakeBeginPending { false };
    std::atomic<bool> dawTakeFinishPending { false };
    std::atomic<bool> standaloneStopRequested { false };
    std::atomic<std::uint64_t> takeGeneration { 0 };
    std::atomic<bool> captureBlocked { false };
    std::atomic<bool> recordControlsBusy { false };
    std::atomic<bool> recordRequested { false };
    std::atomic<bool> standaloneRecordStarting { false };
    bool standaloneClipPlaying = false;
    std::atomic<bool> outputResetPending { true };
    std::atomic<bool> laneResetPending { true };
    std::atomic<bool> clipBlendResetPending { true };
    std::atomic<bool> backingGainResetPending { false };

    //==============================================================================
    // Service connection and cloud jobs.
    std::atomic<bool> serviceOnline { false };
    teqo::ServiceConnection serviceConnection { serviceOnline };
    std::atomic<bool> processing { false };
    std::atomic<std::uint64_t> cloudJobGeneration { 0 };
    std::atomic<double> cloudJobStartTime { 0.0 };
    std::atomic<bool> cloudJobCancelPending { false };
    teqo::RecursivePriorityMutex cloudJobLock { teqo::RecursivePriorityMutex::Rank::cloudJob };

    //==============================================================================
    // The clip in front of the user; its own lock is the innermost of the processor's.
    teqo::PluginWorkspaceState workspace;

    //==============================================================================
    // Audio of the clip. recordBuffer is allocated once, at construction.
    juce::AudioBuffer<float> recordBuffer;
    std::atomic<std::int64_t> recordBufferLen { 0 };
    juce::AudioBuffer<float> processedBuffer;
    std::atomic<std::uint64_t> processedGeneration { 0 };
    juce::String userRecordingFilePath;
    juce::String processedRecordingFilePath;
    double clipPositionSampleRate = 44100.0;
    juce::AudioFormatManager formatManager;

    //==============================================================================
    // Host parameters and blend. The blend atomics are written only by parameterChanged and
    // by state loading, and read by the audio thread.
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float> standaloneClipBlend { 1.0f };
    std::atomic<bool> blendSilent { false };
    std::atomic<bool> workspaceStateChanged { false };

    //==============================================================================
    // Real-time hand-over, auditions, previews and the vocal lane.
    const std::int64_t auditionOwner;
    teqo::RealtimeAudioState<VocalPreviewRenderFrame> vocalPreviewFrames;
    bool libraryPreviewThroughDaw = false;
    teqo::RealtimeVocalLane standaloneVocalLane;
    std::atomic<float> standalonePlaybackVolume { 0.25f };
    std::atomic<std::int64_t> standaloneTimelinePosition { -1 };

private:
    // ARA: the host bound this instance to a document. Message thread.
    void didBindToARA() override;

    // The capture-service step: the message-thread side of take start and finish.
    void serviceCapture();

    // Ends capturing and waits, without a lock, until the audio thread has left its block.
    void stopCapturingAndLeaveAudioCallback();

    // Takes back a pending new-take notice and clears the old take's status and processed file.
    void forgetOldTakeWhenNewOneBegan();

    // Listens to the host parameters; the listeners are attached in this order.
    static constexpr const char* listenedParameters[] { "blend", "transpose", "timing" };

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
