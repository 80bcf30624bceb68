// The message-thread side of take capture: the capture-service timer and stopping.

#include "processor/PluginProcessor.h"

#include <thread>

void AudioPluginAudioProcessor::reset()
{
    recordData.exchange (false);
}

void AudioPluginAudioProcessor::startCaptureService()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (captureServiceTimer != nullptr && ! captureServiceTimer->isRunning())
        captureServiceTimer->start (captureServiceMilliseconds);
}

bool AudioPluginAudioProcessor::isCaptureServiceRunning() const
{
    return captureServiceTimer != nullptr && captureServiceTimer->isRunning();
}

int AudioPluginAudioProcessor::captureServicePeriod() const
{
    return captureServiceTimer != nullptr ? captureServiceTimer->getPeriod() : 0;
}

bool AudioPluginAudioProcessor::isPolicyTimerRunning() const
{
    return policyTimer != nullptr && policyTimer->isRunning();
}

int AudioPluginAudioProcessor::policyTimerPeriod() const
{
    return policyTimer != nullptr ? policyTimer->getPeriod() : 0;
}

void AudioPluginAudioProcessor::serviceCapture()
{
    JUCE_ASSERT_MESSAGE_THREAD

    forgetOldTakeWhenNewOneBegan();

    const auto takeNeedsService = captureArmed.load() || recordData.load() || dawTakeBeginPending.load()
                               || dawTakeFinishPending.load() || standaloneStopRequested.load();

    if (captureServiceTimer != nullptr && ! takeNeedsService)
        captureServiceTimer->stop();
}

void AudioPluginAudioProcessor::stopCapturingAndLeaveAudioCallback()
{
    recordData.store (false);

    // A block that started before the flag was cleared may still be writing the take.
    while (inProcessBlock.load())
        std::this_thread::yield();

    forgetOldTakeWhenNewOneBegan();
}

void AudioPluginAudioProcessor::forgetOldTakeWhenNewOneBegan()
{
    // The status and the processed file belong to the take that a new one replaced.
    if (newTakePending.exchange (false))
    {
        statusMessage = {};
        processedRecordingFilePath = {};
    }
}
