// The processor's record of the service connection and its connectivity probe.

#include "processor/PluginProcessor.h"

void AudioPluginAudioProcessor::noteServiceConnection (bool reachable)
{
    serviceConnection.record (reachable);
}

void AudioPluginAudioProcessor::adoptServiceConnection (const AudioPluginAudioProcessor& owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    owner.serviceConnection.copyInto (serviceConnection);
}

void AudioPluginAudioProcessor::checkInternetConnectionAndSetupBrowser (std::function<void()> onReachable,
                                                                         std::function<void (const juce::String&)> onUnreachable,
                                                                         bool)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto startedGeneration = serviceConnection.beginProbe();

    auto finish = [weak = juce::WeakReference<AudioPluginAudioProcessor> (this), startedGeneration,
                   onReachable = std::move (onReachable), onUnreachable = std::move (onUnreachable)] (bool answered)
    {
        auto* processor = weak.get();
        if (processor == nullptr)
            return;

        processor->serviceConnection.finishProbe (startedGeneration, answered);
        const auto reachable = processor->serviceConnection.available();

        // While a job runs the job owns the button.
        if (processor->processButton != nullptr && ! processor->processing.load())
        {
            const auto shouldEnable = reachable && ! processor->recordData.load()
                                      && processor->recordBufferLen.load() > 0 && processor->voice.isNotEmpty();
            if (shouldEnable != processor->processButton->isProcessButtonEnabled())
            {
                if (shouldEnable)
                    processor->processButton->enableProcessButton();
                else
                    processor->processButton->disableProcessButton();
            }
        }

        // Both this probe and the recorded state must say so: a later outcome may disagree.
        if (reachable && answered)
        {
            if (onReachable != nullptr)
                onReachable();
        }
        else if (onUnreachable != nullptr)
        {
            onUnreachable (teqo::serviceProbe::unavailableMessage);
        }
    };

    auto finishOnMessageThread = [finish] (bool answered)
    {
        juce::MessageManager::callAsync ([finish, answered] { finish (answered); });
    };

    const auto timeout = serviceProbeTimeoutMs;
    // Without the pool (never while the processor owns a share of it) the probe fails at once.
    if (! teqo::launchBackgroundTask ([finishOnMessageThread, timeout] { finishOnMessageThread (teqo::serviceAnswersProbe (timeout)); }))
        finishOnMessageThread (false);
}
