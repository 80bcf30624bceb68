// Construction, teardown and the roles of the processor.

#include "processor/PluginProcessor.h"

std::atomic<std::int64_t> AudioPluginAudioProcessor::nextAuditionOwner { 1 };

AudioPluginAudioProcessor::AudioPluginAudioProcessor (bool isWorker)
    : AudioProcessor (defaultBuses()),
      worker (isWorker),
      parameters (*this, nullptr, "TeqoParameters", createParameterLayout()),
      auditionOwner (nextAuditionOwner.fetch_add (1))
{
    // Takes are captured into this buffer on the audio thread, which never allocates.
    recordBuffer.setSize (recordBufferChannels, recordBufferSamples);

    if (wrapperType == wrapperType_Standalone && ! worker && ! isClipWorker() && ! isBoundToARA())
        sourceTuning.standaloneGlobalTuning = 0.5f;

    if (! worker)
    {
        // The vocal-preview policy is refreshed from here once an account is signed in.
        policyTimer = std::make_unique<teqo::ProcessorTimer> ([] {});
        policyTimer->start (policyTimerMilliseconds);
    }

    for (const auto* parameterID : listenedParameters)
        parameters.addParameterListener (parameterID, this);

    blendSilent.store (standaloneClipBlend.load() <= 0.0f);
    recordBuffer.clear();
    recordBufferLen.store (0);

    // Every saved state has this root; the parameters re-attach to the new tree.
    parameters.replaceState (juce::ValueTree ("savedParams"));

    formatManager.registerBasicFormats();

    liveTuningAmount.store (sourceTuning.standaloneGlobalTuning);
    liveTuningKey.store (sourceTuning.standaloneGlobalTuningKey);
    liveTuningScale.store (sourceTuning.standaloneGlobalTuningScale == "maj" ? 1 : sourceTuning.standaloneGlobalTuningScale == "min" ? 2 : 0);

    if (! worker)
        captureServiceTimer = std::make_unique<teqo::ProcessorTimer> ([this] { serviceCapture(); });
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    // Timers first: none of their callbacks may start once teardown has begun. They are
    // handed to the message thread when the host destroys the processor elsewhere.
    captureServiceTimer.reset();
    cloudJobGeneration.fetch_add (1);
    policyTimer.reset();

    for (const auto* parameterID : listenedParameters)
        parameters.removeParameterListener (parameterID, this);

    weakReferenceMaster.clear();

    // The audio thread must have left its block before the take storage is touched.
    stopCapturingAndLeaveAudioCallback();

    recordBuffer.clear();
    recordBufferLen.store (0);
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
    return nullptr;
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return false;
}

void AudioPluginAudioProcessor::didBindToARA()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The source now comes from the host's regions, which the clip synchroniser loads.
    sourceSyncing.store (true);
    streamCaptureEnabled.store (false);
}

// The plug-in wrappers' factory: always a main instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor (false);
}
