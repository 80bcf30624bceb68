// Preparation and release of audio resources. Hosts call these on the message thread or on a
// thread of their own, but never while the audio callback runs; both hold processorMutex, and
// whatever belongs to the message thread is posted there.

#include "ara/AraClipSynchronizerLink.h"
#include "cloud/AudioResampler.h"
#include "processor/PluginProcessor.h"
#include "processor/playback/BackingTrack.h"
#include "processor/playback/StandaloneMicrophoneMonitor.h"

#include <cmath>
#include <new>

namespace
{
constexpr double maxPreparedRate = 384000.0;
constexpr auto rateConversionFailed = "Your recording could not be converted to the new sample rate. It is kept as it was recorded.";

bool usableNewRate (double rate)
{
    return std::isnormal (rate) && rate > 0.0 && rate <= maxPreparedRate;
}

// Keeps a stored host position at the same time when the rate changes.
void moveToRate (juce::Optional<juce::AudioPlayHead::PositionInfo>& position, double oldRate, double newRate)
{
    if (! position.hasValue())
        return;

    double seconds = 0.0;

    if (const auto stored = position->getTimeInSeconds(); stored.hasValue() && std::isfinite (*stored))
        seconds = *stored;
    else if (const auto samples = position->getTimeInSamples())
        seconds = (double) *samples / oldRate;
    else
        return;

    position->setTimeInSeconds (seconds);
    position->setTimeInSamples ((std::int64_t) std::llround (seconds * newRate));
}

// The most a converted take or result may hold: what a placed result may (256 MiB of floats).
constexpr std::int64_t maxConvertedBytes = 268435456;

// The first `count` samples of every channel at the new rate, ceil(count x new / old) long;
// empty when the conversion fails or would outgrow what a clip may hold.
juce::AudioBuffer<float> convertRate (juce::AudioBuffer<float>& buffer, int count, double oldRate, double newRate)
{
    const auto exact = std::ceil ((double) count * newRate / oldRate);

    if (! (exact * (double) buffer.getNumChannels() * sizeof (float) <= (double) maxConvertedBytes))
        return {};

    const juce::AudioBuffer<float> taken (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), count);

    try
    {
        return teqo::resampleBuffer (taken, oldRate, newRate, teqo::resampledLengthRoundedUp (count, oldRate, newRate));
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::int64_t scalePosition (std::int64_t position, double oldRate, double newRate)
{
    return (std::int64_t) std::llround ((double) position * newRate / oldRate);
}
} // namespace

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const std::scoped_lock hold (processorMutex);
    audioPrepareGeneration.fetch_add (1);
    monitorEnabled.store (false);
    monitorPrepared.store (false);

    const auto oldRate = clipPositionSampleRate;
    const auto rearmCapture = captureBufferPrepared.load() && captureArmed.load() && sampleRate != oldRate;
    const auto rateChange = ! isBoundToARA() && sampleRate != oldRate && usableNewRate (sampleRate) && oldRate > 0.0;

    if (rateChange)
    {
        if (teqo::inStandaloneProgram (wrapperType))
            finishStandaloneCapture();
        else
            finishDawCapture();

        pauseWorkspaceJob();
        auditions.position.store (0);

        const auto taken = juce::jmin ((std::int64_t) recordBuffer.getNumSamples(), recordBufferLen.load());
        juce::AudioBuffer<float> convertedTake, convertedResult;
        auto takeConverted = false, resultConverted = false;

        if (taken > 0 && recordBuffer.getNumChannels() > 0)
        {
            convertedTake = convertRate (recordBuffer, (int) taken, oldRate, sampleRate);
            takeConverted = convertedTake.getNumSamples() > 0;

            // A take that cannot be converted is kept as it was recorded, never emptied.
            if (! takeConverted)
                statusMessage = rateConversionFailed;
        }

        if (processedBuffer.getNumSamples() > 0 && processedBuffer.getNumChannels() > 0)
        {
            convertedResult = convertRate (processedBuffer, processedBuffer.getNumSamples(), oldRate, sampleRate);
            resultConverted = convertedResult.getNumSamples() > 0;
        }

        {
            // Hosts stop the audio callback around preparation; a standalone device restart
            // may not have yet, so the converted audio goes in as a whole.
            const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);

            if (takeConverted)
            {
                recordBufferLen.store (convertedTake.getNumSamples());
                std::swap (recordBuffer, convertedTake);
                recordBufferStorage.free();
            }

            if (resultConverted)
                std::swap (processedBuffer, convertedResult);
        }

        if (std::isnormal (oldRate))
        {
            startPos.change ([&] (auto& position) { moveToRate (position, oldRate, sampleRate); });
            moveToRate (endPos, oldRate, sampleRate);

            if (isStandaloneMainProcessor())
            {
                if (const auto playhead = standaloneTimelinePosition.load(); playhead >= 0)
                    standaloneTimelinePosition.store (scalePosition (playhead, oldRate, sampleRate));

                standaloneTimelineCue.store (scalePosition (standaloneTimelineCue.load(), oldRate, sampleRate));
            }
        }

        writeInvalidSnapshot();
        recordedSeconds.store ((double) recordBufferLen.load() / sampleRate);

        juce::MessageManager::callAsync ([weak = juce::WeakReference<AudioPluginAudioProcessor> (this)]
        {
            if (auto* processor = weak.get(); processor != nullptr && processor->takeView != nullptr)
                processor->takeView->refreshVisualiser();
        });
    }

    clipPositionSampleRate = sampleRate;

    // A track decoded at another rate stays silent until the next poll reloads it.
    if (backingTrack != nullptr && backingTrack->sampleRate != sampleRate)
        backingReloadRequested.store (true);

    publishBackingPlayback();
    auditions.prepare (sampleRate);

    if (rearmCapture && ! prepareCaptureBuffer())
    {
        captureBufferPrepared.store (false);
        captureArmed.store (false);
        recordControlsBusy.store (false);
    }

    // The backing gain and the clip blend move over 20 ms.
    const auto rampSamples = (int) std::floor (0.02 * juce::jmax (sampleRate, 1.0));
    playbackVolumeRamp.reset (rampSamples);
    playbackVolumeRamp.setCurrentAndTargetValue (standalonePlaybackVolume.load());
    backingGainRamp.reset (rampSamples);
    backingGainRamp.setCurrentAndTargetValue (backingVolume.load());
    clipBlendRamp.reset (rampSamples);
    clipBlendRamp.setCurrentAndTargetValue (processedAvailable.load() ? juce::jlimit (0.0f, 1.0f, blendValue->load()) : 0.0f);
    outputStage.prepare (sampleRate, standalonePlaybackVolume.load());

    // The clip synchroniser leaves the host's selection alone for a while after a preparation.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<AudioPluginAudioProcessor> (this)]
    {
        if (auto* processor = weak.get(); processor != nullptr && processor->araClipSynchronizer != nullptr)
            processor->araClipSynchronizer->setLastActivityTime (juce::Time::getMillisecondCounterHiRes());
    });

    if (isStandaloneMainProcessor())
    {
        laneEffects.prepare (sampleRate, standaloneVocalLane.load());

        if (microphoneMonitor == nullptr)
            microphoneMonitor = std::make_unique<teqo::StandaloneMicrophoneMonitor>();

        microphoneMonitor->prepare (sampleRate, samplesPerBlock, standaloneVocalLane.load());
        monitorPrepared.store (true);
    }

    prepareAraRenderers (sampleRate, samplesPerBlock);
}

void AudioPluginAudioProcessor::releaseResources()
{
    const std::scoped_lock hold (processorMutex);
    audioPrepareGeneration.fetch_add (1);
    monitorEnabled.store (false);
    monitorPrepared.store (false);

    if (teqo::inStandaloneProgram (wrapperType))
        finishStandaloneCapture();
    else
        finishDawCapture();

    // Clip playback stops with the device; the audition and the timeline are the message
    // thread's, so they are told there when the host releases on a thread of its own.
    standaloneClipPlaying.store (false);
    runOnMessageThread ([] (AudioPluginAudioProcessor& processor) { processor.stopStandaloneClip(); });

    writeInvalidSnapshot();
    releaseAraRenderers();

    if (! isBoundToARA())
        recordData.store (false);
}
