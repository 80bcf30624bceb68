// The take capture engine: storage for the next take, the audio thread's append, the spool
// of long takes, the finish of standalone takes and the capture-service step; and the register
// of the recorded vocal, as the page shows it.

#include "processor/PluginProcessor.h"

#include "processor/capture/CaptureSpool.h"
#include "processor/timeline/CapturedClipTimeline.h"

#include <cmath>
#include <thread>

namespace
{
constexpr std::int64_t maxCaptureBytes = 134217728; // 128 MiB of float samples per take
constexpr std::int64_t maxReadBackSamples = 33'554'432;
constexpr double maxCaptureRate = 384000.0;
constexpr int maxCountedClips = 1022;
constexpr int inMemoryLimitSeconds = 300;
constexpr int spooledPreviewSeconds = 30;
constexpr int livePeakPairs = 262144;

// Points a buffer at zeroed storage from the system: untouched pages cost no memory.
void referToZeroedStorage (juce::AudioBuffer<float>& buffer, juce::HeapBlock<float>& storage, int channels, int samples)
{
    storage.calloc ((size_t) channels * (size_t) samples);
    float* pointers[64] {};

    for (int channel = 0; channel < channels; ++channel)
        pointers[channel] = storage.get() + (size_t) channel * (size_t) samples;

    buffer.setDataToReferTo (pointers, channels, samples);
}
} // namespace

bool teqo::inStandaloneProgram (juce::AudioProcessor::WrapperType wrapper)
{
    return wrapper == juce::AudioProcessor::wrapperType_Standalone
        || juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}

void AudioPluginAudioProcessor::reset()
{
    // A host resets when it stops processing (the VST3 wrapper's setProcessing (false)): a
    // take that was capturing ends as if the audio thread had ended it, so it is finished,
    // written and placed like any other.
    if (teqo::inStandaloneProgram (wrapperType))
    {
        if (recordData.load() && ! standaloneStopRequested.exchange (true))
            recordData.store (false);
    }
    else if (! isBoundToARA() && recordData.load())
    {
        requestTakeFinish();
    }
}

//==============================================================================
void AudioPluginAudioProcessor::runOnMessageThread (std::function<void (AudioPluginAudioProcessor&)> work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        work (*this);
        return;
    }

    juce::MessageManager::callAsync ([weak = juce::WeakReference<AudioPluginAudioProcessor> (this), work = std::move (work)]
    {
        if (auto* processor = weak.get())
            work (*processor);
    });
}

void AudioPluginAudioProcessor::waitForAudioBlockToEnd() const noexcept
{
    // A block that started before recordData was cleared may still be writing the take.
    while (inProcessBlock.load())
        std::this_thread::yield();
}

void AudioPluginAudioProcessor::startCaptureService()
{
    // Preparation may run on a host thread; the timer belongs to the message thread.
    runOnMessageThread ([] (AudioPluginAudioProcessor& processor)
    {
        if (processor.captureServiceTimer != nullptr && ! processor.captureServiceTimer->isRunning())
            processor.captureServiceTimer->start (captureServiceMilliseconds);
    });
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

//==============================================================================
bool AudioPluginAudioProcessor::prepareCaptureBuffer()
{
    if (recordData.load())
        return false;

    if (processing.load() && (worker || isClipWorker() || isBoundToARA() || wrapperType == wrapperType_Undefined))
        return false;

    const auto rate = clipPositionSampleRate;

    if (! (std::isfinite (rate) && rate > 0.0 && rate <= maxCaptureRate))
        return false;

    if (dawTakeFinishPending.load())
        finishDawCapture();

    const std::scoped_lock hold (processorMutex);
    captureBufferPrepared.store (false);

    {
        // An armed take that the audio thread is starting right now still swaps the prepared
        // storage in; later blocks find nothing prepared until this preparation ends.
        const teqo::AudioThreadGate::Replacement waitForBlock (clipAudioGate);
    }

    appliedLimitSeconds = recordingLimitSeconds.load();

    if (appliedLimitSeconds == 0)
    {
        statusMessage = "New processing is disabled for this voice.";
        return false;
    }

    const auto channels = teqo::inStandaloneProgram (wrapperType) ? 1 : juce::jmax (1, getTotalNumInputChannels());
    const auto unlimited = appliedLimitSeconds < 0;
    const auto byLimit = unlimited ? (std::int64_t) std::numeric_limits<int>::max()
                                   : (std::int64_t) std::ceil (appliedLimitSeconds * rate);
    const auto capacity = juce::jmin (byLimit, maxCaptureBytes / (4 * channels));

    preparedSpool.reset();

    if (unlimited || appliedLimitSeconds > inMemoryLimitSeconds)
    {
        preparedSpool = std::make_unique<teqo::CaptureSpool> (rate, channels);

        if (! preparedSpool->hasWriter())
        {
            preparedSpool.reset();
            statusMessage = "Could not prepare local recording storage.";
            return false;
        }
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        retainCapturedClip();

        if (captureTimeline != nullptr)
        {
            if (captureTimeline->countedClips() >= maxCountedClips)
            {
                statusMessage = "Remove a take before recording more.";
                return false;
            }

            captureTimeline->publishAudio (recordOverExistingClips.load());
        }
    }
    else
    {
        // Preparing again at a new device rate on a host thread: the clip was kept and counted
        // when the take was first prepared; the timeline republishes on its own thread.
        runOnMessageThread ([] (AudioPluginAudioProcessor& processor)
        {
            if (processor.captureTimeline != nullptr)
                processor.captureTimeline->publishAudio (processor.recordOverExistingClips.load());
        });
    }

    const auto inMemory = (int) (preparedSpool != nullptr ? juce::jmin (capacity, (std::int64_t) std::ceil (spooledPreviewSeconds * rate))
                                                          : capacity);

    if (preparedCaptureBuffer.getNumChannels() != channels || preparedCaptureBuffer.getNumSamples() != inMemory)
        referToZeroedStorage (preparedCaptureBuffer, preparedCaptureStorage, channels, inMemory);
    else
        preparedCaptureBuffer.clear();

    preparedCaptureCapacity = capacity;

    samplesPerPeak = juce::jmax (256, (int) ((capacity + livePeakPairs - 1) / livePeakPairs));
    livePeakCount = (int) ((capacity + samplesPerPeak - 1) / samplesPerPeak);
    livePeaks = std::make_unique<std::atomic<float>[]> ((size_t) livePeakCount * 2);
    livePeakSampleRate = rate;
    peakSamplesCounted = 0;
    currentPeakPositive = currentPeakNegative = 0.0f;
    publishedPeakSamples.store (0);
    livePeakGeneration.fetch_add (1);

    captureBufferPrepared.store (true);
    startCaptureService();
    return true;
}

void AudioPluginAudioProcessor::enableRecording (bool enable, bool armOnly)
{
    if (! enable)
    {
        recordData.store (false);
        waitForAudioBlockToEnd();
        finishCaptureSpool();
        forgetOldTakeWhenNewOneBegan();
        return;
    }

    if (captureBlocked.load())
        return;

    if (! recordData.load())
    {
        // The clip that may be playing is replaced by the new take's storage.
        const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);
        resetTakeStorage();
    }

    recordData.store (! armOnly);
}

void AudioPluginAudioProcessor::resetTakeStorage() noexcept
{
    peakSamplesCounted = 0;
    currentPeakPositive = currentPeakNegative = 0.0f;
    publishedPeakSamples.store (0);
    livePeakGeneration.fetch_add (1);
    takeGeneration.fetch_add (1);
    dawTakeBeginPending.store (false);
    dawTakeFinishPending.store (false);

    if (captureBufferPrepared.exchange (false))
    {
        // The previous take's storage becomes the next prepared buffer; nothing allocates.
        std::swap (preparedCaptureBuffer, recordBuffer);
        recordBufferStorage.swapWith (preparedCaptureStorage);
        std::swap (preparedSpool, activeSpool);
        captureCapacity.store (preparedCaptureCapacity);
    }
    else
    {
        // Only the samples a take wrote can be non-zero.
        const auto written = (int) juce::jmin (recordBufferLen.load(), (std::int64_t) recordBuffer.getNumSamples());

        for (int channel = 0; channel < recordBuffer.getNumChannels() && written > 0; ++channel)
            juce::FloatVectorOperations::clear (recordBuffer.getWritePointer (channel), written);

        captureCapacity.store (recordBuffer.getNumSamples());
    }

    startPos.reset();
    endPos.reset();
    newTakePending.store (true);
    recordBufferLen.store (0);
    recordedSeconds.store (0.0);
    lastBlockLength = 0;
    inputLevel.store (0.0f);
    processedPlaced = false;
    processedAvailable.store (false);
}

int AudioPluginAudioProcessor::appendCaptureAudio (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    const auto start = recordBufferLen.load();
    const auto room = captureCapacity.load() - start;
    const auto wanted = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) block.getNumSamples(),
                                            juce::jmin ((std::int64_t) numSamples, room));
    auto accepted = wanted;

    if (activeSpool != nullptr && activeSpool->hasWriter())
    {
        accepted = 0;

        while (accepted < wanted)
        {
            const auto chunk = juce::jmin (teqo::CaptureSpool::chunkSamples, wanted - accepted);

            if (! activeSpool->write (block, accepted, chunk))
                break; // the disk cannot keep up: the take ends with what it has

            accepted += chunk;
        }
    }

    // With a spool the buffer keeps the first seconds only; the rest is on disk.
    const auto inBuffer = (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) accepted,
                                              (std::int64_t) recordBuffer.getNumSamples() - start);
    const auto channels = juce::jmin (recordBuffer.getNumChannels(), block.getNumChannels());

    for (int channel = 0; channel < channels && inBuffer > 0; ++channel)
    {
        const auto* source = block.getReadPointer (channel);
        auto* destination = recordBuffer.getWritePointer (channel, (int) start);

        for (int i = 0; i < inBuffer; ++i)
            destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
    }

    recordBufferLen.store (start + accepted);
    updateLivePeaks (block, accepted);
    return accepted;
}

void AudioPluginAudioProcessor::updateLivePeaks (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (livePeaks == nullptr)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = peakSamplesCounted / samplesPerPeak;

        if (index >= livePeakCount)
            break;

        if (peakSamplesCounted % samplesPerPeak == 0)
            currentPeakPositive = currentPeakNegative = 0.0f;

        for (int channel = 0; channel < block.getNumChannels(); ++channel)
        {
            const auto x = block.getSample (channel, i);

            if (! std::isfinite (x))
                continue;

            if (x >= 0.0f)
                currentPeakPositive = juce::jmax (currentPeakPositive, juce::jmin (1.0f, x));

            if (x <= 0.0f)
                currentPeakNegative = juce::jmax (currentPeakNegative, juce::jmin (1.0f, -x));
        }

        ++peakSamplesCounted;

        if (peakSamplesCounted % samplesPerPeak == 0 || i == numSamples - 1)
        {
            livePeaks[(size_t) index * 2].store (currentPeakPositive);
            livePeaks[(size_t) index * 2 + 1].store (currentPeakNegative);
        }
    }

    publishedPeakSamples.store (peakSamplesCounted);
}

//==============================================================================
void AudioPluginAudioProcessor::finishCaptureSpool()
{
    if (activeSpool == nullptr || recordData.load())
        return;

    const std::scoped_lock hold (processorMutex);
    waitForAudioBlockToEnd();

    const auto length = recordBufferLen.load();
    activeSpool->close();

    // A take stopped before any audio reached it holds nothing to read back or to keep.
    if (length == 0)
    {
        activeSpool.reset();
        return;
    }

    juce::AudioBuffer<float> whole;
    auto readBack = false;

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (activeSpool->file().createInputStream().release(), true));

        if (reader != nullptr && length > 0 && reader->lengthInSamples == length
            && length * (std::int64_t) reader->numChannels <= maxReadBackSamples)
        {
            whole.setSize ((int) reader->numChannels, (int) length);
            readBack = reader->read (&whole, 0, (int) length, 0, true, true);
        }
    }

    if (readBack)
    {
        // The in-memory part of the take may be playing; the whole take replaces it.
        {
            const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);
            std::swap (recordBuffer, whole);
        }

        recordBufferStorage.free();
    }
    else
    {
        // The spool holds the only copy of everything after the first seconds: it stays on disk.
        activeSpool->keepFile();
        statusMessage = "Recording storage could not save the complete take. The available preview is preserved.";
        recordBufferLen.store (juce::jmin (length, (std::int64_t) recordBuffer.getNumSamples()));
    }

    activeSpool.reset();
}

bool AudioPluginAudioProcessor::takeUnderWay() const noexcept
{
    return recordData.load() || captureArmed.load() || recordRequested.load() || standaloneRecordStarting.load()
        || dawTakeBeginPending.load() || dawTakeFinishPending.load() || hostTakeSourcePending.load()
        || standaloneStopRequested.load();
}

void AudioPluginAudioProcessor::finishStandaloneCapture()
{
    if (! recordData.load() && ! standaloneStopRequested.load())
        return;

    {
        const std::scoped_lock hold (processorMutex);
        recordData.store (false);
        standaloneTakeMode = false;
        waitForAudioBlockToEnd();
        finishCaptureSpool();
        standaloneStopRequested.store (false);
        const auto rate = juce::jmax (clipPositionSampleRate, 1.0);
        recordedSeconds.store ((double) recordBufferLen.load() / rate);

        if (isMainProcessor() && startPos.hasValue())
        {
            auto end = *startPos;
            const auto endSample = end.getTimeInSamples().orFallback (0) + recordBufferLen.load();
            end.setTimeInSamples (endSample);
            end.setTimeInSeconds ((double) endSample / rate);
            endPos = end;
            standaloneTimelinePosition.store (endSample);
        }
    }

    if (recordBufferLen.load() > 0)
    {
        userRecordingFilePath = doDumpBuffer (false);

        if (userRecordingFilePath.isEmpty())
            statusMessage = "Your recording is ready, but could not be saved locally.";
    }

    placeFinishedTake (false);
}

void AudioPluginAudioProcessor::placeFinishedTake (bool hostTake)
{
    const auto hasSamples = recordBufferLen.load() > 0;
    const auto generation = takeGeneration.load();

    // The timeline and the views live on the message thread; the take itself is already safe
    // in recordBuffer and its file.
    runOnMessageThread ([hasSamples, hostTake, generation] (AudioPluginAudioProcessor& processor)
    {
        // Judged before the timeline's work: reloading the previous clip moves the generation too.
        const auto newerTakeBegan = hostTake && (generation != processor.takeGeneration.load() || processor.recordData.load()
                                                 || processor.captureArmed.load());

        if (hostTake || processor.isMainProcessor())
        {
            if (hasSamples || processor.captureTimeline == nullptr)
                processor.retainCapturedClip();
            else
                processor.captureTimeline->restoreEmptyCapture();
        }

        if (newerTakeBegan)
            return;

        if (processor.takeView != nullptr)
            processor.takeView->takeFinished (hostTake);
    });
}

void AudioPluginAudioProcessor::retainCapturedClip()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* timeline = ensureCaptureTimeline())
        timeline->saveActive();

    // A host that saves on its own thread next gets the takes as they are now.
    if (dynamic_cast<teqo::CapturedClipsLink*> (captureTimeline.get()) != nullptr)
        savedCapturedClips();
}

teqo::CaptureTimelineLink* AudioPluginAudioProcessor::ensureCaptureTimeline()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Only a main processor keeps a timeline of takes; workers and ARA-bound processors never do.
    if (captureTimeline == nullptr && isMainProcessor())
    {
        captureTimeline = std::make_unique<CapturedClipTimeline> (*this);

        // A new timeline first takes the takes of a load whose restore has not run yet, so
        // none is dropped.
        if (capturedClipsRestorePending.load())
            restorePendingCapturedClips (capturedClipsForHostSaves());
    }

    return captureTimeline.get();
}

void AudioPluginAudioProcessor::serviceCaptureSourceUi()
{
    forgetOldTakeWhenNewOneBegan();
}

void AudioPluginAudioProcessor::clearSample()
{
    processedAvailable.store (false);
    juce::AudioBuffer<float> released;

    {
        const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);
        std::swap (processedBuffer, released);
        processedGeneration.fetch_add (1);
    }
}

void AudioPluginAudioProcessor::doDrawPreProcessVisualizer()
{
    processedAvailable.store (false);
    processedPlaced = false;
    processedRecordingFilePath.clear();

    juce::MessageManager::callAsync ([weak = juce::WeakReference<AudioPluginAudioProcessor> (this)]
    {
        if (auto* processor = weak.get(); processor != nullptr && processor->takeView != nullptr)
            processor->takeView->refreshVisualiser();
    });
}

//==============================================================================
void AudioPluginAudioProcessor::serviceCapture()
{
    JUCE_ASSERT_MESSAGE_THREAD

    forgetOldTakeWhenNewOneBegan();

    const auto generation = takeGeneration.load();

    if (dawTakeBeginPending.load())
        beginDawCaptureUi (generation);

    if (dawTakeFinishPending.load())
        finishDawCapture (generation);

    if (standaloneStopRequested.load())
        finishStandaloneCapture();

    const auto takeNeedsService = captureArmed.load() || recordData.load() || dawTakeBeginPending.load()
                               || dawTakeFinishPending.load() || standaloneStopRequested.load();

    if (captureServiceTimer != nullptr && ! takeNeedsService)
        captureServiceTimer->stop();
}

void AudioPluginAudioProcessor::stopCapturingAndLeaveAudioCallback()
{
    recordData.store (false);
    waitForAudioBlockToEnd();
    forgetOldTakeWhenNewOneBegan();
}

void AudioPluginAudioProcessor::forgetOldTakeWhenNewOneBegan()
{
    // The status and the processed file belong to the take that a new one replaced.
    if (newTakePending.exchange (false))
    {
        statusMessage = {};
        processedRecordingFilePath.clear();
    }
}

//==============================================================================
// The register of the recorded vocal, as the page shows it.
juce::var AudioPluginAudioProcessor::sourceRegisterState()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto samples = recordBufferLen.load();
    const auto recording = userRecordingFilePath.isNotEmpty() ? juce::File (userRecordingFilePath) : juce::File();
    const auto takeUnderWay = recordData.load() || captureArmed.load() || recordRequested.load() || standaloneRecordStarting.load()
                           || microphoneRequestPending.load() || (isBoundToARA() && sourceSyncing.load());

    // Any change of clip, file, length or device rate makes a new key, and so a new analysis.
    juce::String key;

    if (samples > 0 && recording.existsAsFile() && ! takeUnderWay)
        key = juce::StringArray { workspace.getClipId(), recording.getFullPathName(), juce::String (samples),
                                  juce::String (getSampleRate()) }
                  .joinIntoString (":");

    return sourceRegister.request (key, key.isEmpty() ? juce::String() : recording.getFullPathName());
}
