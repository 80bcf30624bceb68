// Standalone playback in the audio callback: the capture timeline's clips on the main
// processor, a worker's own clip elsewhere. Audio thread; no lock, no allocation.

#include "processor/PluginProcessor.h"
#include "processor/playback/BackingTrack.h"
#include "processor/playback/OwnClipPlayback.h"
#include "processor/playback/TimelineClipMixer.h"

float AudioPluginAudioProcessor::effectiveBlend() const noexcept
{
    return processedAvailable.load() && ! blendSilent.load() ? standaloneClipBlend.load() : 0.0f;
}

void AudioPluginAudioProcessor::playStandaloneTimeline (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto p = standaloneTimelinePosition.load();
    const auto start = juce::jmax (p, (std::int64_t) 0);

    if (outputResetPending.exchange (false))
    {
        outputStage.reset (standalonePlaybackVolume.load());
        laneEffects.reset (standaloneVocalLane.load());
        backingGainRamp.setCurrentAndTargetValue (backingVolume.load());
    }

    auto* timeline = audioTimeline();

    if (timeline != nullptr)
    {
        const auto jumpRamps = clipBlendResetPending.exchange (false);

        if (const auto* frame = timeline->readPlaybackFrame())
            if (teqo::mixTimelineClips (*frame, buffer, start, effectiveBlend(), jumpRamps))
                buffer.setNotClear();
    }

    // The lane's echoes and reverb ring on after the last clip, over silence.
    const auto length = timeline != nullptr ? timeline->playbackLength() : teqo::ownClipLength (recordBuffer, recordBufferLen.load(), processedBuffer, effectiveBlend());
    const auto live = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) buffer.getNumSamples(), length - p);
    laneEffects.process (buffer, standaloneVocalLane.load(), live);

    backingGainRamp.setTargetValue (backingVolume.load());

    if (currentBacking != nullptr && currentBacking->sampleRate == clipPositionSampleRate)
    {
        currentBacking->add (buffer, (long long) start, &backingGainRamp, 0.0f);
        buffer.setNotClear();
    }

    // The playhead runs on past the end; the timeline stops playback on the message thread.
    standaloneTimelinePosition.store (start + buffer.getNumSamples());
}

void AudioPluginAudioProcessor::playOwnStandaloneClip (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto blend = effectiveBlend();
    const auto hasResult = processedAvailable.load() && processedBuffer.getNumSamples() > 0 && processedBuffer.getNumChannels() > 0;
    const auto hasTake = recordBuffer.getNumChannels() > 0 && juce::jmin ((std::int64_t) recordBuffer.getNumSamples(), recordBufferLen.load()) > 0;

    // Whatever takes this processor's clip elsewhere, or leaves nothing to hear, ends playback.
    if (captureBlocked.load() || isBoundToARA() || processing.load() || recordData.load() || standaloneRecordStarting.load()
        || captureArmed.load() || recordRequested.load() || (blend > 0.0f ? ! hasResult : ! hasTake))
    {
        standaloneClipPlaying.store (false);
        return;
    }

    if (outputResetPending.exchange (false))
    {
        outputStage.reset (standalonePlaybackVolume.load());
        clipBlendRamp.setCurrentAndTargetValue (blend);
    }

    const auto progress = teqo::playOwnClip (recordBuffer, recordBufferLen.load(), processedBuffer, blend, clipBlendRamp,
                                             standaloneTimelinePosition.load(), buffer);

    if (progress.count > 0)
        buffer.setNotClear();

    standaloneTimelinePosition.store (progress.position);

    if (progress.reachedEnd)
        standaloneClipPlaying.store (false);
}
