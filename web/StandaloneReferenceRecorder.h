#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace teqo
{
// One voice reference being captured from input channel 0. The audio thread writes it; the
// recorder's timer reads the progress values while it does, so those are relaxed atomics; the
// finishing job reads the samples only after the recorder left the device manager.
struct ReferenceInputCapture
{
    static constexpr int peakCount = 400;

    ReferenceInputCapture (double rate, int maximumSeconds);

    // The first frame of bucket k (0..400) of the capacity.
    int bucketStart (int bucket) const noexcept;

    juce::AudioBuffer<float> samples;
    const double sampleRate;
    const int capacity;
    std::atomic<int> written { 0 };
    std::atomic<bool> active { true };
    std::atomic<bool> inputLost { false };
    std::atomic<float> level { 0.0f };
    std::atomic<bool> clipped { false };
    std::array<std::atomic<float>, peakCount> peaks {};

    // Audio thread only.
    int peakIndex = 0;
    int nextPeakBoundary = 0;
    float currentPeak = 0.0f;
};

// Records one voice reference from input channel 0 of a device manager's current device,
// reports its progress ten times a second and, when it ends, checks the take and encodes it as
// a WAV at the device's rate. It attaches itself as an extra callback of the manager it is
// given and never opens or configures a device. Control runs on the message thread.
class StandaloneReferenceRecorder final : public juce::AudioIODeviceCallback,
                                          private juce::Timer
{
public:
    using ProgressCallback = std::function<void (double seconds, float level, bool clipped, const juce::var& peaks)>;
    using FinishedCallback = std::function<void (juce::Result, juce::MemoryBlock)>;

    StandaloneReferenceRecorder();
    ~StandaloneReferenceRecorder() override;

    // Attaches to the manager's current device and starts capturing; false (nothing changed)
    // when the recorder is busy, there is no device, no active input, a rate outside 8000 to
    // 384000 Hz, or a maximum other than 10 or 20 seconds.
    bool start (juce::AudioDeviceManager& manager, int maximumSeconds, ProgressCallback onProgress, FinishedCallback onFinished);

    // Ends the capture where it is and finishes it; the result arrives through onFinished.
    void stop();

    // Checks and encodes the capture taken out of the recorder on the finishing thread.
    void finish();

    // Drops everything; a result being finished is never delivered.
    void cancel();

    bool hasCapture() const noexcept { return capture != nullptr; }

    // True while a finished capture is being checked and encoded. Message thread.
    bool isFinishing() const noexcept { return finishPool.getNumJobs() > 0; }
    bool isIdle() const noexcept { return manager == nullptr && capture == nullptr && onFinished == nullptr; }

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String&) override;

    // The take's check and WAV, as the finishing job makes them. Any thread but the audio one.
    static juce::Result checkAndEncode (const ReferenceInputCapture&, juce::MemoryBlock& wav);

private:
    void timerCallback() override;
    void detach();
    void markInputLost();

    juce::AudioDeviceManager* manager = nullptr;
    // Read by the device's threads (notifications, audio), replaced only while detached.
    std::shared_ptr<ReferenceInputCapture> capture;
    FinishedCallback onFinished;
    ProgressCallback onProgress;
    juce::ThreadPool finishPool;
    juce::int64 finishGeneration = 0;
    std::atomic<bool> attaching { false };
    std::atomic<bool> detaching { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneReferenceRecorder)
    JUCE_DECLARE_NON_COPYABLE (StandaloneReferenceRecorder)
};
} // namespace teqo
