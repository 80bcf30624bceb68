// The hand-over of a processing request to a worker processor: the processor the editor
// drives never runs a job itself; a hidden worker made for the active clip or host region
// does, and this processor mirrors its start.

#include "ara/AraClipSynchronizerLink.h"
#include "cloud/AudioResampler.h"
#include "processor/PluginProcessor.h"
#include "utilities/ProcessorTimer.h"

#include <cmath>

namespace
{
// Re-expresses a worker's position in the handing processor's rate: from its seconds when
// those are known, else from its samples at the worker's own rate.
void reexpressPosition (juce::Optional<juce::AudioPlayHead::PositionInfo>& position, double workerRate, double rate)
{
    if (! position.hasValue())
        return;

    const auto seconds = position->getTimeInSeconds();
    const auto samples = position->getTimeInSamples();

    if (seconds.hasValue() && std::isfinite (*seconds))
    {
        position->setTimeInSamples ((std::int64_t) std::llround (*seconds * rate));
    }
    else if (samples.hasValue())
    {
        const auto inSeconds = (double) *samples / workerRate;
        position->setTimeInSeconds (inSeconds);
        position->setTimeInSamples ((std::int64_t) std::llround (inSeconds * rate));
    }
}

// Copies the used part of a take buffer; a buffer too small for it is replaced by a copy.
void copyTake (const juce::AudioBuffer<float>& source, std::int64_t length, juce::AudioBuffer<float>& target)
{
    const auto used = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) source.getNumSamples(), length);

    if (target.getNumChannels() != source.getNumChannels() || target.getNumSamples() < used)
    {
        target.makeCopyOf (source);
        return;
    }

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        target.copyFrom (channel, 0, source, channel, 0, used);
}
} // namespace

bool AudioPluginAudioProcessor::handOverCloudJob (const juce::String& settingsText, const juce::String& sourceName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto regionRoad = isBoundToARA() && araClipSynchronizer != nullptr;
    if (! regionRoad && ! isMainProcessor())
        return false;

    retainCapturedClip();

    AudioPluginAudioProcessor* jobWorker = nullptr;
    if (captureTimeline != nullptr)
        jobWorker = makeTimelineClipWorker();
    else if (araClipSynchronizer != nullptr)
        jobWorker = araClipSynchronizer->processingTarget (false);

    // Every refusal is silent: the request simply does not start.
    if (jobWorker == nullptr)
        return true;

    jobWorker->startCloudProcessing (settingsText, sourceName);

    cloudJobPhase.store (jobWorker->cloudJobPhase.load());
    cloudJobStartTime.store (jobWorker->cloudJobStartTime.load());
    processing.store (jobWorker->processing.load() || cloudJobPhase.load() != 0);

    if (araClipSynchronizer != nullptr)
        araClipSynchronizer->setLastActivityTime (juce::Time::getMillisecondCounterHiRes());

    return true;
}

AudioPluginAudioProcessor* AudioPluginAudioProcessor::makeTimelineClipWorker()
{
    auto& timeline = *captureTimeline;
    timeline.saveActive();

    const auto clip = timeline.activeJobClip();
    if (! clip.has_value() || clip->hasWorker)
        return nullptr;

    if (! sourceTuningReady (false))
        return nullptr;

    timeline.clearActivePendingParent();

    auto made = timeline.makeWorker (clip->savedState);
    if (made == nullptr)
        return nullptr;

    const std::scoped_lock hold (processorMutex);

    if (! timeline.tuningReady (false, false))
        return nullptr;

    auto& jobWorker = *made;
    const auto rate = clipPositionSampleRate;

    if (teqo::isUsableSampleRate (jobWorker.clipPositionSampleRate) && teqo::isUsableSampleRate (rate))
    {
        jobWorker.startPos.change ([&] (auto& position) { reexpressPosition (position, jobWorker.clipPositionSampleRate, rate); });
        reexpressPosition (jobWorker.endPos, jobWorker.clipPositionSampleRate, rate);
    }

    jobWorker.clipPositionSampleRate = rate;
    jobWorker.setRateAndBufferSizeDetails (rate, 512);

    // The clip's state may carry a job that was being resumed: the new job replaces it.
    jobWorker.savedJobTimer.reset();
    jobWorker.savedCloudJobPending.store (false);
    jobWorker.processing.store (false);
    jobWorker.cloudJobPhase.store (0);

    // The job names the vocal preview the user heard on this processor.
    jobWorker.vocalPreview.setAttribution (vocalPreview.id, vocalPreview.voice, vocalPreview.microphone, vocalPreview.transpose);

    copyTake (recordBuffer, recordBufferLen.load(), jobWorker.recordBuffer);
    jobWorker.recordBufferLen.store (recordBufferLen.load());
    jobWorker.processedBuffer.makeCopyOf (processedBuffer);

    if (isStandaloneMainProcessor())
    {
        jobWorker.markStandaloneClipWorker();
        jobWorker.standaloneClipSourceStart = clip->sourceStart;
        jobWorker.standaloneClipViewDuration = clip->trimmed ? clip->duration : -1.0;
        jobWorker.standaloneResultSourceStart = clip->resultSourceStart;
        jobWorker.sourceTuning.standaloneGlobalTuning = sourceTuning.standaloneGlobalTuning;
        jobWorker.sourceTuning.standaloneGlobalTuningKey = sourceTuning.standaloneGlobalTuningKey;
        jobWorker.sourceTuning.standaloneGlobalTuningScale = sourceTuning.standaloneGlobalTuningScale;
        jobWorker.sourceTuning.standaloneClipTuning = clip->tuningAmount;
        jobWorker.sourceTuning.standaloneClipTuningKey = clip->tuningKey;
        jobWorker.sourceTuning.standaloneClipTuningScale = clip->tuningScale;
        jobWorker.tunedSource = clip->tunedSource;
    }

    timeline.installActiveWorker (std::move (made));
    return &jobWorker;
}
