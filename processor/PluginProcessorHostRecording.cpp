// Takes recorded in step with the host's transport, and the clip rendered at its host position.

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

bool finitePositive (double value)
{
    return std::isfinite (value) && value > 0.0;
}

// The host sample of a position: its sample position, or its finite seconds at the rate.
std::optional<std::int64_t> samplesOf (const Position& position, double rate)
{
    if (const auto samples = position.getTimeInSamples())
        return *samples;

    if (const auto seconds = position.getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
        return (std::int64_t) std::llround (*seconds * rate);

    return std::nullopt;
}

// A position holding both its sample position and its seconds, at this rate.
void normalise (Position& position, double rate)
{
    if (! finitePositive (rate))
        return;

    if (const auto seconds = position.getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
    {
        position.setTimeInSamples ((std::int64_t) std::llround (*seconds * rate));
    }
    else if (const auto samples = position.getTimeInSamples())
    {
        const auto normalisedSeconds = (double) *samples / rate;
        position.setTimeInSeconds (normalisedSeconds);
        position.setTimeInSamples ((std::int64_t) std::llround (normalisedSeconds * rate));
    }
}

// True when the host moved in a way that ends a take: backwards, a jump forward, or a loop
// that did not advance.
bool transportBroke (const Position& now, const Position& last, int lastBlockLength, double rate)
{
    const auto tempoNow = now.getBpm(), tempoLast = last.getBpm();
    const auto tempoValid = tempoNow.hasValue() && tempoLast.hasValue() && finitePositive (*tempoNow) && finitePositive (*tempoLast);
    const auto tempoChanged = tempoValid && std::abs (*tempoNow - *tempoLast) > 1.0e-6;

    const auto samplesNow = now.getTimeInSamples(), samplesLast = last.getTimeInSamples();
    const auto bothSamples = samplesNow.hasValue() && samplesLast.hasValue();
    const auto secondsNow = now.getTimeInSeconds(), secondsLast = last.getTimeInSeconds();
    const auto bothSeconds = secondsNow.hasValue() && secondsLast.hasValue() && std::isfinite (*secondsNow) && std::isfinite (*secondsLast);
    const auto ppqNow = now.getPpqPosition(), ppqLast = last.getPpqPosition();
    const auto bothPpq = ppqNow.hasValue() && ppqLast.hasValue();
    const auto bothFinitePpq = bothPpq && std::isfinite (*ppqNow) && std::isfinite (*ppqLast);

    const auto samplesMoved = bothSamples && *samplesNow != *samplesLast;
    const auto secondsMoved = bothSeconds && *secondsNow != *secondsLast;
    const auto ppqMoved = bothPpq && *ppqNow != *ppqLast;

    auto forwardJump = false;

    if (lastBlockLength > 0)
    {
        const auto allowed = (double) lastBlockLength + 1.0;

        if (samplesMoved)
            forwardJump = (double) (*samplesNow - *samplesLast) > allowed;
        else if (secondsMoved)
            forwardJump = (*secondsNow - *secondsLast) * rate > allowed;
        else if (tempoValid && ! tempoChanged && bothFinitePpq)
        {
            const auto q = *tempoLast / (60.0 * rate);
            forwardJump = *ppqNow - *ppqLast > juce::jmax (q, 1.0e-9) + lastBlockLength * q;
        }
    }

    if (bothSamples && *samplesNow < *samplesLast)
        return true;

    if (secondsNow.hasValue() && secondsLast.hasValue() && *secondsNow < *secondsLast)
        return true;

    if (forwardJump)
        return true;

    const auto looping = now.getIsLooping();

    if (! tempoChanged && bothPpq && *ppqNow < *ppqLast && ((! samplesMoved && ! secondsMoved) || (looping && tempoValid)))
        return true;

    const auto anyShared = bothSamples || (secondsNow.hasValue() && secondsLast.hasValue()) || bothPpq;
    const auto secondsDiffer = secondsNow.hasValue() && secondsLast.hasValue() && *secondsNow != *secondsLast;

    return ! tempoChanged && looping && anyShared && ! samplesMoved && ! secondsDiffer && ! ppqMoved;
}

// Samples until the loop end in this block, when the host loops and the end falls within it.
std::optional<double> samplesToLoopEnd (const Position& position, double rate)
{
    if (! position.getIsLooping())
        return std::nullopt;

    const auto loop = position.getLoopPoints();
    const auto ppq = position.getPpqPosition();
    const auto tempo = position.getBpm();

    if (! loop.hasValue() || ! ppq.hasValue() || ! tempo.hasValue())
        return std::nullopt;

    if (! std::isfinite (loop->ppqStart) || ! std::isfinite (loop->ppqEnd) || ! std::isfinite (*ppq)
        || ! std::isfinite (*tempo) || loop->ppqEnd <= loop->ppqStart || *tempo <= 0.0)
        return std::nullopt;

    return (loop->ppqEnd - *ppq) * 60.0 / *tempo * rate;
}

} // namespace

float teqo::captureMeterLevel (const juce::AudioBuffer<float>& block, int numSamples, int channels) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    double level = 0.0;

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* samples = block.getReadPointer (channel);
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            if (std::isfinite (samples[i]))
                sum += (double) samples[i] * samples[i];

        level = juce::jmax (level, std::sqrt (sum / numSamples));
    }

    if (level <= 0.0)
        return 0.0f;

    return (float) juce::jlimit (0.0, 1.0, (juce::jmax (20.0 * std::log10 (level), -60.0) + 60.0) / 60.0);
}

namespace
{

// The smooth 5 ms edge of a clip, so the host's own signal comes back without a click.
float edgeFade (std::int64_t index, std::int64_t length, int edge)
{
    if (length <= 1 || index < 0 || index >= length)
        return 0.0f;

    const auto s = [] (double x) { return x * x * (3.0 - 2.0 * x); };
    return (float) (s (juce::jmin (1.0, (double) index / edge)) * s (juce::jmin (1.0, (double) (length - 1 - index) / edge)));
}
} // namespace

std::optional<std::int64_t> AudioPluginAudioProcessor::takeStartSample() const noexcept
{
    return startPos.hasValue() ? samplesOf (*startPos, clipPositionSampleRate) : std::nullopt;
}

void AudioPluginAudioProcessor::processBlockPlayingAndRecording (juce::AudioBuffer<float>& block,
                                                                 const juce::Optional<Position>& position) noexcept
{
    if (! recordData.load() || ! position.hasValue())
        return;

    const auto rate = clipPositionSampleRate;
    const auto& now = *position;
    auto stopAfterBlock = false;

    if (endPos.hasValue() && transportBroke (now, *endPos, lastBlockLength, rate))
    {
        // The first block at the new position is not part of the take.
        requestTakeFinish();
        return;
    }

    if (! startPos.hasValue())
    {
        auto start = now;

        if (const auto samples = start.getTimeInSamples(); samples.hasValue() && finitePositive (rate))
            start.setTimeInSeconds ((double) *samples / rate);

        normalise (start, rate);
        startPos = start;

        if (endPos.hasValue())
            normalise (*endPos, rate);

        captureStartSample.store (startPos->getTimeInSamples().orFallback (0));
    }

    auto wanted = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) block.getNumSamples(),
                                      captureCapacity.load() - recordBufferLen.load());

    if (const auto toLoopEnd = samplesToLoopEnd (now, rate); toLoopEnd.has_value() && *toLoopEnd >= 0.0 && *toLoopEnd <= wanted + 0.5)
    {
        wanted = juce::jmin ((int) std::llround (*toLoopEnd), wanted);
        stopAfterBlock = true;
    }

    if (auto* timeline = audioTimeline(); timeline != nullptr && isMainProcessor())
    {
        const auto current = samplesOf (now, rate);
        const auto start = takeStartSample();

        if (current.has_value() && start.has_value())
        {
            if (const auto nextClip = timeline->nextClipStart (*start))
            {
                const auto allowed = juce::jmax ((std::int64_t) 0, *nextClip - *current);

                if (allowed <= wanted)
                {
                    wanted = (int) allowed;
                    stopAfterBlock = true;
                }
            }
        }
    }

    const auto accepted = appendCaptureAudio (block, wanted);

    if (accepted > 0)
    {
        endPos = now;
        lastBlockLength = block.getNumSamples();
    }

    recordedSeconds.store ((double) recordBufferLen.load() / rate);
    inputLevel.store (teqo::captureMeterLevel (block, juce::jmin (accepted, block.getNumSamples()), block.getNumChannels()));
    inputLevelTime.store (juce::Time::getMillisecondCounter());

    if (stopAfterBlock || accepted < wanted || recordBufferLen.load() >= captureCapacity.load())
        requestTakeFinish();
}

void AudioPluginAudioProcessor::requestTakeFinish() noexcept
{
    // The finish is requested first: the capture service stops only when it sees neither.
    dawTakeFinishPending.store (true);
    recordData.store (false);
    captureArmed.store (false);
}

void AudioPluginAudioProcessor::startArmedTake() noexcept
{
    // A block that may not touch the take storage leaves the take armed for the next one.
    if (! clipAudioOpen || ! clipAudioGate.beginRestructuring())
        return;

    if (! captureBlocked.load())
    {
        resetTakeStorage();
        recordData.store (true);
    }

    clipAudioGate.endRestructuring();
    captureArmed.store (false);
    dawTakeBeginPending.store (true);
}

void AudioPluginAudioProcessor::beginDawCaptureUi (std::uint64_t generation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const std::scoped_lock hold (processorMutex);

        if (generation != takeGeneration.load() || ! dawTakeBeginPending.exchange (false))
            return;

        beginHostTakeSource();
    }

    runOnMessageThread ([] (AudioPluginAudioProcessor& processor)
    {
        if (processor.takeView != nullptr && processor.recordData.load())
            processor.takeView->takeBegan();
    });
}

void AudioPluginAudioProcessor::beginHostTakeSource()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock hold (processorMutex);

    forgetOldTakeWhenNewOneBegan();
    beginWorkspaceSource (false, false);
    processedAvailable.store (false);

    // The timeline may be playing the old result while the take is captured.
    juce::AudioBuffer<float> released;
    {
        const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);
        std::swap (processedBuffer, released);
        processedGeneration.fetch_add (1);
    }
}

void AudioPluginAudioProcessor::finishDawCapture (std::optional<std::uint64_t> generation)
{
    if (teqo::inStandaloneProgram (wrapperType) || isBoundToARA())
        return;

    std::unique_lock processorHold (processorMutex);
    std::unique_lock takeHold (dawCaptureMutex);

    if ((generation.has_value() && *generation != takeGeneration.load()) || (! recordData.load() && ! dawTakeFinishPending.load()))
        return;

    dawTakeFinishPending.store (true);
    recordData.store (false);
    waitForAudioBlockToEnd();
    captureArmed.store (false);
    recordControlsBusy.store (false);

    // The begin work (a new workspace source, the views) belongs to the message thread. A host
    // that finishes the take from its own thread (a save, a preparation, the destructor) gets
    // the take finished and stored here; the begin work is posted ahead of the take's
    // placement, so the timeline still sees them in their order.
    const auto generationFinished = takeGeneration.load();
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    auto beginPosted = false;

    if (onMessageThread)
    {
        beginDawCaptureUi (generationFinished);
    }
    else
    {
        // The capture service must not run the begin work now, and until the posted call has run
        // it nothing may store the finished take as the previous clip.
        beginPosted = dawTakeBeginPending.exchange (false);
        hostTakeSourcePending.store (beginPosted);
    }

    finishCaptureSpool();
    recordedSeconds.store ((double) recordBufferLen.load() / juce::jmax (clipPositionSampleRate, 1.0));
    processorHold.unlock();

    juce::String takeFile;

    if (recordBufferLen.load() > 0)
    {
        takeFile = doDumpBuffer (false);
        userRecordingFilePath = takeFile;

        if (takeFile.isEmpty())
            statusMessage = "Your recording is ready, but could not be saved locally.";
    }

    dawTakeFinishPending.store (false);
    takeHold.unlock();

    if (beginPosted)
    {
        const auto unsaved = takeFile.isEmpty() && recordBufferLen.load() > 0;

        runOnMessageThread ([generationFinished, takeFile, unsaved] (AudioPluginAudioProcessor& processor)
        {
            const auto current = generationFinished == processor.takeGeneration.load();

            if (current)
            {
                // The new source starts empty; the take finished meanwhile is its audio.
                processor.beginHostTakeSource();
                processor.userRecordingFilePath = takeFile;

                if (unsaved)
                    processor.statusMessage = "Your recording is ready, but could not be saved locally.";
            }

            processor.hostTakeSourcePending.store (false);
        });
    }

    placeFinishedTake (true);

    // The host stores the new take with its project.
    if (isMainProcessor())
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void AudioPluginAudioProcessor::renderCapturedClipAudio (juce::AudioBuffer<float>& block,
                                                         const juce::Optional<Position>& position) noexcept
{
    // While the clip is being replaced the host's own signal passes.
    if (! clipAudioOpen)
        return;

    if (auto* timeline = audioTimeline(); timeline != nullptr && isMainProcessor())
    {
        timeline->render (block, position);
        return;
    }

    renderLoadedClipAudio (block, position);
}

void AudioPluginAudioProcessor::renderLoadedClipAudio (juce::AudioBuffer<float>& block,
                                                       const juce::Optional<Position>& position) noexcept
{
    if (! clipAudioOpen || (isBoundToARA() && ! streamCaptureEnabled.load()))
        return;

    const auto numSamples = block.getNumSamples();
    const auto rate = clipPositionSampleRate;
    const auto target = processedAvailable.load() ? juce::jlimit (0.0f, 1.0f, blendValue->load()) : 0.0f;

    if (clipBlendResetPending.exchange (false))
        clipBlendRamp.setCurrentAndTargetValue (target);
    else
        clipBlendRamp.setTargetValue (target);

    const auto originalOnly = target <= 0.0f && ! clipBlendRamp.isSmoothing();

    const auto importedAudio = workspaceImportedAudio.load();

    if (originalOnly && ! importedAudio)
        return;

    const auto originalLength = juce::jmin (recordBufferLen.load(), (std::int64_t) recordBuffer.getNumSamples());
    const auto processedLength = (std::int64_t) processedBuffer.getNumSamples();
    const auto steadyProcessed = ! clipBlendRamp.isSmoothing() && target >= 1.0f;
    const auto renderedLength = originalOnly ? originalLength : steadyProcessed ? processedLength : juce::jmax (originalLength, processedLength);

    const auto takeStartPosition = takeStartSample();
    const auto blockStartPosition = position.hasValue() ? samplesOf (*position, rate) : std::nullopt;

    if (renderedLength <= 0 || block.getNumChannels() == 0 || ! takeStartPosition.has_value() || ! blockStartPosition.has_value())
    {
        clipBlendRamp.skip (numSamples);
        return;
    }

    // GCC's optimiser warns that the optionals' values may be unset, which the check above rules out.
#if ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    const auto takeStart = *takeStartPosition;
    const auto blockStart = *blockStartPosition;
#if ! defined(__clang__)
#pragma GCC diagnostic pop
#endif

    const auto overlapStart = juce::jmax (blockStart, takeStart);
    const auto overlapEnd = juce::jmin (blockStart + numSamples, takeStart + renderedLength);

    if (overlapEnd <= overlapStart)
    {
        clipBlendRamp.skip (numSamples);
        return;
    }

    const auto before = (int) (overlapStart - blockStart);
    clipBlendRamp.skip (before);

    const auto edge = juce::jmax (1, (int) std::lround (0.005 * rate));
    const auto takeChannels = recordBuffer.getNumChannels();
    const auto resultChannels = processedBuffer.getNumChannels();
    const auto mixTakeToMono = takeChannels > 1 && block.getNumChannels() == 1;
    const auto mixResultToMono = resultChannels > 1 && block.getNumChannels() == 1;
    const auto takeGain = importedAudio ? 0.70710677f : 0.5f;

    for (auto t = overlapStart; t < overlapEnd; ++t)
    {
        const auto i = t - takeStart;
        const auto out = (int) (t - blockStart);
        const auto blend = clipBlendRamp.getNextValue();
        const auto inOriginal = i < originalLength && takeChannels > 0 && blend < 1.0f;
        auto originalWeight = inOriginal ? 1.0f - blend : 0.0f;

        if (! originalOnly)
            originalWeight *= edgeFade (i, originalLength, edge);

        const auto processedWeight = i < processedLength && resultChannels > 0 ? blend * edgeFade (i, processedLength, edge) : 0.0f;
        const auto inputWeight = juce::jmax (0.0f, 1.0f - (originalWeight + processedWeight));

        for (int channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto value = block.getSample (channel, out) * inputWeight;

            if (originalWeight > 0.0f)
            {
                const auto original = mixTakeToMono ? (recordBuffer.getSample (0, (int) i) + recordBuffer.getSample (1, (int) i)) * takeGain
                                                    : recordBuffer.getSample (juce::jmin (channel, takeChannels - 1), (int) i);
                value += original * originalWeight;
            }

            if (processedWeight > 0.0f)
            {
                const auto processed = mixResultToMono ? (processedBuffer.getSample (0, (int) i) + processedBuffer.getSample (1, (int) i)) * 0.5f
                                                       : processedBuffer.getSample (juce::jmin (channel, resultChannels - 1), (int) i);
                value += processed * processedWeight;
            }

            block.setSample (channel, out, value);
        }
    }

    clipBlendRamp.skip (numSamples - (int) (overlapEnd - blockStart));
}
