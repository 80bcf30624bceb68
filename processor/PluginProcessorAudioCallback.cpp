// The audio callback: the standalone path and the host path with its transport snapshot.

#include "processor/PluginProcessor.h"
#include "processor/capture/HostTimelinePosition.h"
#include "processor/playback/BackingTrack.h"
#include "processor/playback/StandaloneMicrophoneMonitor.h"

namespace
{
using teqo::hostPosition::fillMusicalPosition;
using teqo::hostPosition::sampleOf;
using teqo::hostPosition::steadyClockSeconds;

// Clears the processor's in-block flag on every way out of the callback.
struct AudioBlockScope
{
    explicit AudioBlockScope (std::atomic<bool>& flagToUse) noexcept
        : flag (flagToUse)
    {
        flag.store (true);
    }

    ~AudioBlockScope() { flag.store (false); }

    AudioBlockScope (const AudioBlockScope&) = delete;
    AudioBlockScope& operator= (const AudioBlockScope&) = delete;

    std::atomic<bool>& flag;
};

// Asks the clip audio gate for this block and lets go of it on every way out.
struct ClipAudioScope
{
    ClipAudioScope (teqo::AudioThreadGate& gateToUse, bool& openFlag) noexcept
        : gate (gateToUse), open (openFlag)
    {
        open = gate.enterBlock();
    }

    ~ClipAudioScope()
    {
        if (open)
            gate.leaveBlock();

        open = false;
    }

    ClipAudioScope (const ClipAudioScope&) = delete;
    ClipAudioScope& operator= (const ClipAudioScope&) = delete;

    teqo::AudioThreadGate& gate;
    bool& open;
};

} // namespace

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const AudioBlockScope block (inProcessBlock);
    const ClipAudioScope clipAudio (clipAudioGate, clipAudioOpen);

    if (wrapperType == wrapperType_Standalone && ! isBoundToARA())
        processStandaloneBlock (buffer);
    else
        processHostBlock (buffer);
}

void AudioPluginAudioProcessor::processStandaloneBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    currentBacking = backingPlayback.read().get();

    if (laneResetPending.exchange (false))
        laneEffects.reset (standaloneVocalLane.load());

    runMicrophoneMonitor (buffer);

    if (recordData.load())
    {
        const auto numSamples = buffer.getNumSamples();
        const auto playhead = standaloneTimelinePosition.load();
        const auto capturedBefore = recordBufferLen.load();
        auto wanted = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) numSamples, captureCapacity.load() - recordBufferLen.load());
        const auto start = startPos.hasValue() ? startPos->getTimeInSamples().orFallback (0) : 0;
        auto cutAtNextClip = false;

        if (auto* timeline = audioTimeline(); startPos.hasValue() && timeline != nullptr)
        {
            if (const auto nextClip = timeline->nextClipStart (start))
            {
                const auto allowed = juce::jmax ((std::int64_t) 0, *nextClip - (start + recordBufferLen.load()));

                if (allowed <= wanted)
                {
                    wanted = (int) allowed;
                    cutAtNextClip = true;
                }
            }
        }

        const auto accepted = appendCaptureAudio (buffer, wanted);
        standaloneTimelinePosition.store (start + recordBufferLen.load());
        recordedSeconds.store ((double) recordBufferLen.load() / clipPositionSampleRate);
        inputLevel.store (teqo::captureMeterLevel (buffer, accepted, juce::jmin (1, buffer.getNumChannels())));
        inputLevelTime.store (juce::Time::getMillisecondCounter());

        if (accepted < wanted || cutAtNextClip || recordBufferLen.load() >= captureCapacity.load())
            if (! standaloneStopRequested.exchange (true))
                recordData.store (false);

        // The standalone program plays its own audio; the microphone reaches the output only
        // through the monitor. While a take runs the singer hears the backing track.
        buffer.clear();
        const auto captured = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) numSamples, recordBufferLen.load() - capturedBefore);
        mixBackingForTake (buffer, juce::jmax (playhead, (std::int64_t) 0), captured);
    }
    else
    {
        buffer.clear();

        // While the clip's audio is being replaced this block plays none of it.
        if (! renderWorkspaceAuditionAudio (buffer, false) && standaloneClipPlaying.load() && clipAudioOpen)
        {
            if (isStandaloneMainProcessor())
                playStandaloneTimeline (buffer);
            else
                playOwnStandaloneClip (buffer);
        }
    }

    if (microphoneMonitor != nullptr)
        microphoneMonitor->mixInto (buffer);

    if (outputResetPending.exchange (false))
        outputStage.reset (standalonePlaybackVolume.load());

    outputStage.process (buffer, standalonePlaybackVolume.load());
    writeStandaloneSnapshot();
}

// The monitor takes the device input before anything replaces it with the program's output.
void AudioPluginAudioProcessor::runMicrophoneMonitor (const juce::AudioBuffer<float>& input) noexcept
{
    if (microphoneMonitor == nullptr)
        return;

    teqo::StandaloneMicrophoneMonitor::Block block;
    block.shouldRun = isStandaloneMainProcessor() && ! monitorRouteBlocked.load() && monitorEnabled.load() && ! isNonRealtime();
    block.generation = monitorGeneration.load();
    block.tuningAmount = monitorTuningAmount.load();
    block.tuningKey = monitorTuningKey.load();
    block.tuningScale = monitorTuningScale.load();
    block.lane = standaloneVocalLane.load();
    microphoneMonitor->process (input, block);
}

// The backing plays only under the samples this block captured, so it stops with the take.
void AudioPluginAudioProcessor::mixBackingForTake (juce::AudioBuffer<float>& buffer, std::int64_t timelineSample, int capturedSamples) noexcept
{
    if (currentBacking == nullptr || capturedSamples <= 0 || currentBacking->sampleRate != clipPositionSampleRate)
        return;

    if (backingGainResetPending.exchange (false))
        backingGainRamp.setCurrentAndTargetValue (backingVolume.load());

    backingGainRamp.setTargetValue (backingVolume.load());
    currentBacking->add (buffer, (long long) timelineSample, &backingGainRamp, 0.0f);
    buffer.setNotClear();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, capturedSamples, buffer.getNumSamples() - capturedSamples);
}

void AudioPluginAudioProcessor::processHostBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* hostPlayHead = getPlayHead())
        position = hostPlayHead->getPosition();

    const auto playing = position.hasValue() && position->getIsPlaying();
    const auto boundToAra = isBoundToARA();

    if (isNonRealtime())
    {
        // An offline bounce never starts, feeds or ends a take.
        if (! boundToAra)
            renderCapturedClipAudio (buffer, position);
    }
    else if (playing)
    {
        if (! recordData.load() && captureArmed.load())
            startArmedTake();

        if (recordData.load())
        {
            processBlockPlayingAndRecording (buffer, position);

            if (auto* timeline = audioTimeline(); timeline != nullptr && isMainProcessor())
                timeline->render (buffer, position);
        }
        else if (! boundToAra)
        {
            renderCapturedClipAudio (buffer, position);
        }
        else if (buffer.getNumChannels() > 0)
        {
            buffer.setNotClear();
        }
    }
    else if (! boundToAra && recordData.load())
    {
        // The host stopped (or lost its position): the capture service finishes the take.
        requestTakeFinish();
    }

    // A block that may not read the clip's positions leaves the last snapshot standing.
    if (clipAudioOpen)
        writeHostSnapshot (position);

    if (wrapperType != wrapperType_Standalone && renderWorkspaceAuditionAudio (buffer, true))
        return;

    const auto realtime = ! isNonRealtime();

    if (auto* renderer = getPlaybackRenderer(); renderer != nullptr && boundToAra && position.hasValue())
        renderer->processBlock (buffer, realtime, *position);

    renderVocalPreviewFollow (buffer, position);

    if (auto* renderer = getEditorRenderer())
        renderer->processBlock (buffer, realtime, position.hasValue() ? *position : juce::AudioPlayHead::PositionInfo {});

    // Output channels beyond the input carry silence.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, buffer.getNumSamples());
}

void AudioPluginAudioProcessor::writeHostSnapshot (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    const auto rate = clipPositionSampleRate;
    teqo::HostTimelineSnapshot snapshot;
    snapshot.sampleRate = rate;
    snapshot.steadyClockSeconds = steadyClockSeconds();
    snapshot.valid = position.hasValue();
    snapshot.isPlaying = position.hasValue() && position->getIsPlaying();

    const auto mainInstance = isMainProcessor();
    const auto full = position.hasValue() && ! isBoundToARA() && (mainInstance || startPos.hasValue());

    if (full)
    {
        const auto samples = sampleOf (*position, rate);
        snapshot.hasSamplePosition = samples.has_value();
        snapshot.samplePosition = samples.value_or (0);

        if (mainInstance)
        {
            const auto* timeline = audioTimeline();
            snapshot.anchorSample = recordData.load() ? captureStartSample.load()
                                  : timeline != nullptr ? timeline->activeClipStartSample() : 0;
        }
        else if (const auto anchor = sampleOf (*startPos, rate))
        {
            snapshot.anchorSample = *anchor;
        }
        else
        {
            snapshot.hasSamplePosition = false;
        }

        fillMusicalPosition (snapshot, *position);
    }

    hostTimeline.write (snapshot);
}

void AudioPluginAudioProcessor::writeStandaloneSnapshot() noexcept
{
    teqo::HostTimelineSnapshot snapshot;
    snapshot.hasSamplePosition = true;
    snapshot.isPlaying = recordData.load() || standaloneClipPlaying.load();
    snapshot.samplePosition = recordData.load() && startPos.hasValue()
                                ? startPos->getTimeInSamples().orFallback (0) + recordBufferLen.load()
                                : juce::jmax (standaloneTimelinePosition.load(), (std::int64_t) 0);
    snapshot.sampleRate = clipPositionSampleRate;
    snapshot.steadyClockSeconds = steadyClockSeconds();
    snapshot.valid = true;
    hostTimeline.write (snapshot);
}

void AudioPluginAudioProcessor::writeInvalidSnapshot() noexcept
{
    teqo::HostTimelineSnapshot snapshot;
    snapshot.steadyClockSeconds = steadyClockSeconds();
    hostTimeline.write (snapshot);
}
