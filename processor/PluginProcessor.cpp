// Construction, teardown and the roles of the processor.

#include "ara/AraClipSynchronizerLink.h"
#include "platform/UpdateClient.h"
#include "processor/EditorLinks.h"
#include "processor/PluginProcessor.h"
#include "processor/capture/CaptureSpool.h"
#include "processor/host/ReaperTimeline.h"
#include "processor/jobs/CloudPreparationThread.h"
#include "processor/playback/BackingTrackLoader.h"
#include "processor/playback/StandaloneMicrophoneMonitor.h"
#include "processor/results/ProcessedFileRecovery.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "processor/timeline/TimelineExportJob.h"
#include "utilities/ProcessorTimer.h"
#include "workspace/ProcessorStateBlob.h"

#include "web/PluginWorkspaceComponent.h"

std::atomic<std::int64_t> AudioPluginAudioProcessor::nextAuditionOwner { 1 };

AudioPluginAudioProcessor::AudioPluginAudioProcessor (bool isWorker)
    : AudioProcessor (defaultBuses()),
      worker (isWorker),
      parameters (*this, nullptr, "TeqoParameters", createParameterLayout()),
      auditionOwner (nextAuditionOwner.fetch_add (1))
{
    // Takes are captured into this buffer on the audio thread, which never allocates.
    allocateRecordBuffer();
    reaperTimeline = std::make_unique<teqo::ReaperTimeline>();

    if (wrapperType == wrapperType_Standalone && ! worker && ! isClipWorker() && ! isBoundToARA())
        sourceTuning.standaloneGlobalTuning = 0.5f;

    if (! worker)
        teqo::updates::registerNativeUpdateHost();

    blendParameter = parameters.getParameter ("blend");

    for (const auto* parameterID : listenedParameters)
        parameters.getParameter (parameterID)->addListener (this);

    blendValue = parameters.getRawParameterValue ("blend");
    timingValue = parameters.getRawParameterValue ("timing");

    blendSilent.store (standaloneClipBlend.load() <= 0.0f);
    recordBufferLen.store (0);

    // Every saved state has this root; the parameters re-attach to the new tree.
    parameters.replaceState (juce::ValueTree (teqo::processorState::rootType));

    formatManager.registerBasicFormats();
    resultRecoveryRecords = std::make_unique<teqo::ProcessedFileRecovery> (*this);
    savedJobWork = ownSavedJobWork();

    publishMonitorSettings();

    // A start checks the service with the processor's own probe.
    checkInternetConnection = [this] (std::function<void()> onReachable, std::function<void (const juce::String&)> onUnreachable)
    {
        checkInternetConnectionAndSetupBrowser (std::move (onReachable), std::move (onUnreachable), false);
    };

    if (! worker)
    {
        captureServiceTimer = std::make_unique<teqo::ProcessorTimer> ([this] { serviceCapture(); });

        // Started while an account is signed in (setAccessToken): there is no policy otherwise.
        policyTimer = std::make_unique<teqo::ProcessorTimer> ([this]
        {
            if (accessToken().isNotEmpty() && (double) juce::Time::currentTimeMillis() >= vocalPreviewPolicyDue)
                refreshVocalPreviewPolicy();
        });
    }
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    // Timers first: none of their callbacks may start once teardown has begun. They are
    // handed to the message thread when the host destroys the processor elsewhere.
    captureServiceTimer.reset();
    savedJobTimer.reset();
    // The export thread reads the timeline's clips.
    timelineExportJob.reset();
    // The timeline's tick reads this processor; its clip workers go with it.
    captureTimeline.reset();
    // The synchroniser saves its clip on the way out, reading members that go before it would.
    araClipSynchronizer.reset();
    recoveryGeneration.fetch_add (1);
    // The generation moves first, so what the job threads post on their way out finds itself
    // stale; their transports are cancelled, so a long poll does not hold teardown up.
    cloudJobGeneration.fetch_add (1);
    cloudJobStartTimer.reset();
    // Waits for a running clip render, which reads the take.
    cloudPreparationThread.reset();
    uploadThread.reset();
    recoveryThread.reset();
    policyTimer.reset();

    // Reports still queued are dropped; one on its way is let finish.
    if (eventReportPool != nullptr)
        eventReportPool->removeAllJobs (true, -1);

    eventReportPool.reset();

    for (const auto* parameterID : listenedParameters)
        parameters.getParameter (parameterID)->removeListener (this);

    // Other processors go on playing the shared bus: this one's audition must not.
    if (auto* sharedBus = auditions.sharedBus())
        sharedBus->pause ((std::uint64_t) auditionOwner, {});

    // A running host take is finished and written to its file here, on whatever thread the
    // host destroys the processor; the calls it posts for the views find no processor.
    finishDawCapture();
    weakReferenceMaster.clear();

    // Never by waiting for the message thread: a host may destroy us on its own thread while
    // the message thread waits for that thread.
    teqo::deleteOnMessageThread (std::move (parkedWorkspace.host));

    // The audio thread must have left its block before the take storage is touched.
    stopCapturingAndLeaveAudioCallback();
    preparedSpool.reset();
    activeSpool.reset();
    recordBufferLen.store (0);
}

void AudioPluginAudioProcessor::allocateRecordBuffer()
{
    // calloc hands out pages the system has already zeroed, so a processor that never records
    // costs no memory for them (hosts build throw-away instances when they scan plug-ins).
    recordBufferStorage.calloc ((size_t) recordBufferChannels * (size_t) recordBufferSamples);
    float* channels[recordBufferChannels];

    for (int channel = 0; channel < recordBufferChannels; ++channel)
        channels[channel] = recordBufferStorage.get() + (size_t) channel * (size_t) recordBufferSamples;

    recordBuffer.setDataToReferTo (channels, recordBufferChannels, recordBufferSamples);
}

bool AudioPluginAudioProcessor::isMainProcessor() const noexcept
{
    return ! worker && ! isClipWorker() && ! isBoundToARA() && wrapperType != wrapperType_Undefined;
}

bool AudioPluginAudioProcessor::isStandaloneMainProcessor() const noexcept
{
    return wrapperType == wrapperType_Standalone && ! worker && ! isClipWorker() && ! isBoundToARA();
}

const juce::String AudioPluginAudioProcessor::getName() const
{
    // A hidden worker is made without a wrapper; the program it runs in still names it.
    const auto standaloneProgram = wrapperType == wrapperType_Standalone
                                || juce::PluginHostType::getPluginLoadedAs() == wrapperType_Standalone;
    return standaloneProgram ? juce::String ("getTEQO") : juce::String (JucePlugin_Name);
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return teqo::createProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return true;
}

// The plug-in wrappers' factory: always a main instance.
// The monitor's live tuning follows the standalone program's global tuning.
void AudioPluginAudioProcessor::publishMonitorSettings() noexcept
{
    const auto& scale = sourceTuning.standaloneGlobalTuningScale;
    monitorTuningAmount.store (sourceTuning.standaloneGlobalTuning);
    monitorTuningKey.store (sourceTuning.standaloneGlobalTuningKey);
    monitorTuningScale.store (scale == "maj" ? 1 : scale == "min" ? 2 : 0);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor (false);
}

