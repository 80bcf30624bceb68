#include "web/StandaloneReferenceRecorder.h"

#include <cmath>

namespace teqo
{
namespace
{
constexpr double minimumRate = 8000.0;
constexpr double maximumRate = 384000.0;
constexpr double minimumTakeSeconds = 7.0;
constexpr float clipLevel = 0.98f;
constexpr float quietRms = 0.001f;
constexpr int progressRateHz = 10;

constexpr auto inputChangedMessage = "The microphone connection changed. Record the reference again.";
constexpr auto tooShortTakeMessage = "That reference is too short. Sing for at least 7 seconds and try again.";
constexpr auto tooQuietMessage = "The recording is too quiet. Check your microphone and try again.";
constexpr auto notSavedMessage = "Could not save the reference. Try recording again.";

int capacityFor (double rate, int maximumSeconds)
{
    return static_cast<int> (std::ceil (rate * maximumSeconds));
}
} // namespace

ReferenceInputCapture::ReferenceInputCapture (double rate, int maximumSeconds)
    : samples (1, capacityFor (rate, maximumSeconds)),
      sampleRate (rate),
      capacity (capacityFor (rate, maximumSeconds))
{
    samples.clear();
    nextPeakBoundary = bucketStart (1);
}

int ReferenceInputCapture::bucketStart (int bucket) const noexcept
{
    // ceil (capacity x bucket / 400), in 64 bits: 384000 Hz x 20 s x 400 overflows an int.
    return static_cast<int> ((static_cast<juce::int64> (capacity) * bucket + peakCount - 1) / peakCount);
}

//==============================================================================
StandaloneReferenceRecorder::StandaloneReferenceRecorder()
    : finishPool (juce::ThreadPoolOptions {}.withThreadName ("Pool").withNumberOfThreads (1))
{
}

StandaloneReferenceRecorder::~StandaloneReferenceRecorder()
{
    cancel();
    finishPool.removeAllJobs (true, -1);
    masterReference.clear();
}

bool StandaloneReferenceRecorder::start (juce::AudioDeviceManager& managerToUse,
                                         int maximumSeconds,
                                         ProgressCallback progress,
                                         FinishedCallback finished)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isIdle())
        return false;

    auto* device = managerToUse.getCurrentAudioDevice();
    if (device == nullptr || device->getActiveInputChannels().isZero())
        return false;

    const auto rate = device->getCurrentSampleRate();
    if (! std::isfinite (rate) || rate < minimumRate || rate > maximumRate || (maximumSeconds != 10 && maximumSeconds != 20))
        return false;

    capture = std::make_shared<ReferenceInputCapture> (rate, maximumSeconds);
    onProgress = std::move (progress);
    onFinished = std::move (finished);
    manager = &managerToUse;

    attaching = true;
    manager->addAudioCallback (this);
    attaching = false;

    startTimerHz (progressRateHz);
    return true;
}

void StandaloneReferenceRecorder::detach()
{
    if (manager == nullptr)
        return;

    detaching = true;
    manager->removeAudioCallback (this);
    detaching = false;
    manager = nullptr;
}

void StandaloneReferenceRecorder::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    detach();

    if (capture != nullptr)
        capture->active = false;

    finish();
}

void StandaloneReferenceRecorder::finish()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();

    auto taken = std::exchange (capture, nullptr);
    if (taken == nullptr)
        return;

    const auto generation = ++finishGeneration;
    juce::WeakReference<StandaloneReferenceRecorder> recorder (this);

    finishPool.addJob ([taken = std::move (taken), generation, recorder]
                       {
                           juce::MemoryBlock wav;
                           auto result = checkAndEncode (*taken, wav);

                           juce::MessageManager::callAsync (
                               [result, wav = std::move (wav), generation, recorder]() mutable
                               {
                                   auto* self = recorder.get();
                                   if (self == nullptr || self->finishGeneration != generation)
                                       return;

                                   auto finished = std::exchange (self->onFinished, nullptr);
                                   self->onProgress = nullptr;

                                   if (finished != nullptr)
                                       finished (result, std::move (wav));
                               });
                       });
}

void StandaloneReferenceRecorder::cancel()
{
    ++finishGeneration;

    // An idle recorder has nothing to stop (its owner may be destroyed before any message loop ran).
    if (isIdle() && ! isTimerRunning())
        return;

    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    detach();
    capture = nullptr;
    onFinished = nullptr;
    onProgress = nullptr;
}

juce::Result StandaloneReferenceRecorder::checkAndEncode (const ReferenceInputCapture& take, juce::MemoryBlock& wav)
{
    const auto written = take.written.load (std::memory_order_relaxed);

    if (take.inputLost)
        return juce::Result::fail (inputChangedMessage);

    if (written < static_cast<int> (std::ceil (take.sampleRate * minimumTakeSeconds)))
        return juce::Result::fail (tooShortTakeMessage);

    if (written < 1 || take.samples.hasBeenCleared() || take.samples.getNumChannels() < 1)
        return juce::Result::fail (tooQuietMessage);

    const auto* samples = take.samples.getReadPointer (0);
    double sum = 0.0;
    for (int i = 0; i < written; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    if (static_cast<float> (std::sqrt (sum / written)) < quietRms)
        return juce::Result::fail (tooQuietMessage);

    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), take.sampleRate, 1, 16, {}, 0));

        // The writer completes the header when it is closed, before the bytes are used.
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (take.samples, 0, written))
        {
            wav.reset();
            return juce::Result::fail (notSavedMessage);
        }
    }

    return juce::Result::ok();
}

//==============================================================================
void StandaloneReferenceRecorder::timerCallback()
{
    auto current = capture;
    if (current == nullptr)
        return;

    // Read before the progress values: once the audio thread has ended the take, what it wrote
    // before is all visible, so the last report shows the take's whole length.
    const auto ended = ! current->active.load();

    if (onProgress != nullptr)
    {
        juce::Array<juce::var> peaks;
        peaks.ensureStorageAllocated (ReferenceInputCapture::peakCount);
        for (const auto& peak : current->peaks)
            peaks.add (peak.load (std::memory_order_relaxed));

        // A copy: the callback may cancel the recording, which drops it.
        auto progress = onProgress;
        progress (current->written.load (std::memory_order_relaxed) / current->sampleRate,
                  current->level.load (std::memory_order_relaxed),
                  current->clipped.exchange (false),
                  peaks);
    }

    if (capture == current && ended)
    {
        detach();
        finish();
    }
}

void StandaloneReferenceRecorder::markInputLost()
{
    if (auto* current = capture.get())
    {
        current->inputLost = true;
        current->active = false;
    }
}

void StandaloneReferenceRecorder::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    if (! attaching)
        markInputLost();
}

void StandaloneReferenceRecorder::audioDeviceStopped()
{
    if (! detaching)
        markInputLost();
}

void StandaloneReferenceRecorder::audioDeviceError (const juce::String&)
{
    markInputLost();
}

void StandaloneReferenceRecorder::audioDeviceIOCallbackWithContext (const float* const* inputs,
                                                                    int numInputs,
                                                                    float* const* outputs,
                                                                    int numOutputs,
                                                                    int numSamples,
                                                                    const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    auto* take = capture.get();
    if (take == nullptr || ! take->active)
        return;

    if (inputs == nullptr || numInputs < 1 || inputs[0] == nullptr)
    {
        take->inputLost = true;
        take->active = false;
        return;
    }

    const auto written = take->written.load (std::memory_order_relaxed);
    const auto count = std::min (numSamples, take->capacity - written);
    auto* destination = take->samples.getWritePointer (0, written);
    const auto* source = inputs[0];

    double blockSum = 0.0;
    bool blockClipped = false;

    for (int i = 0; i < count; ++i)
    {
        const auto x = source[i];
        const auto finite = std::isfinite (x);
        const auto stored = finite ? x : 0.0f;
        destination[i] = stored;

        if (written + i >= take->nextPeakBoundary && take->peakIndex < ReferenceInputCapture::peakCount - 1)
        {
            take->peaks[(size_t) take->peakIndex].store (take->currentPeak, std::memory_order_relaxed);
            ++take->peakIndex;
            take->currentPeak = 0.0f;
            take->nextPeakBoundary = take->bucketStart (take->peakIndex + 1);
        }

        take->currentPeak = std::max (take->currentPeak, std::abs (stored));
        blockSum += static_cast<double> (stored) * stored;
        blockClipped = blockClipped || (finite && std::abs (x) >= clipLevel);
    }

    // The bucket being filled is always visible.
    take->peaks[(size_t) take->peakIndex].store (take->currentPeak, std::memory_order_relaxed);
    take->level.store (count > 0 ? static_cast<float> (std::sqrt (blockSum / count)) : 0.0f, std::memory_order_relaxed);

    if (blockClipped)
        take->clipped = true;

    take->written.store (written + count, std::memory_order_relaxed);

    if (written + count >= take->capacity)
        take->active = false;
}
} // namespace teqo
