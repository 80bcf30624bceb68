#pragma once

#include "processor/capture/CaptureLinks.h"
#include "utilities/ProcessorTimer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AudioPluginAudioProcessor;

// The timeline of takes of a main processor (the standalone program, or a plug-in instance
// without ARA). Each take is kept as a clip holding the processor state it was saved with;
// the active clip is the one loaded in the processor. A cloud job of a clip runs on a hidden
// worker processor that the clip owns, and the 100 ms tick mirrors the active worker's job
// into the processor.
//
// For now the timeline keeps one clip per workspace clip and does not place clips against
// each other: it renders only the take loaded in the processor and publishes no frames.
class CapturedClipTimeline final : public teqo::CaptureTimelineLink
{
public:
    struct Clip
    {
        juce::String id;                 // the workspace clip id the clip was saved under
        juce::MemoryBlock savedState;    // the processor state of the clip
        std::unique_ptr<AudioPluginAudioProcessor> worker; // runs the clip's cloud job
        double sourceStart = 0.0;        // seconds into the recording
        double duration = 0.0;           // seconds shown
        bool trimmed = false;            // the clip shows less than the whole recording
        double resultSourceStart = 0.0;  // seconds into the recording where the result begins
        float tuningAmount = -1.0f;      // negative: the clip follows the global tuning
        int tuningKey = 0;
        juce::String tuningScale { "chromatic" };
        std::shared_ptr<const juce::AudioBuffer<float>> tunedSource;
        juce::String pendingParentClipId; // the clip this one was split from, until its job starts
        bool jobRunning = false;
        bool hidden = false;
        std::int64_t lengthSamples = 0;  // the take's length at the processor's rate
    };

    // Creates the empty timeline of `owner` and starts its tick. Message thread.
    explicit CapturedClipTimeline (AudioPluginAudioProcessor& owner);

    // Stops the tick before anything else goes; then the clips and their workers. Any thread.
    ~CapturedClipTimeline() override;

    // Copies the owner's account access (tokens, recovery setting, recording limit) into a
    // worker, and with `withConnection` also the owner's record of the service connection.
    // Message thread.
    void copyAccess (AudioPluginAudioProcessor& worker, bool withConnection) const;

    // The clips, in the order they were first saved. Message thread.
    const std::vector<std::unique_ptr<Clip>>& clips() const noexcept { return savedClips; }

    static constexpr int tickMilliseconds = 100;
    static constexpr int workerBlockSize = 512;

    //==============================================================================
    // teqo::CaptureTimelineLink
    void saveActive() override;
    void restoreEmptyCapture() override;
    int countedClips() const override;
    void publishAudio (bool) override {}
    void render (juce::AudioBuffer<float>& block,
                 const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept override;
    std::optional<std::int64_t> nextClipStart (std::int64_t) const noexcept override { return std::nullopt; }
    std::int64_t activeClipStartSample() const noexcept override { return 0; }
    std::int64_t playbackLength() const noexcept override { return activeLength.load(); }
    AudioPluginAudioProcessor* activeClipWorker() override;
    void tick() override;
    bool tuningReady (bool all, bool wait) override;
    std::optional<teqo::TimelineJobClip> activeJobClip() override;
    void clearActivePendingParent() override;
    std::unique_ptr<AudioPluginAudioProcessor> makeWorker (const juce::MemoryBlock& savedState) override;
    void installActiveWorker (std::unique_ptr<AudioPluginAudioProcessor> worker) override;

private:
    // Whether the clip is to be played with tuned audio that is not there.
    bool lacksTunedAudio (const Clip& clip) const;

    AudioPluginAudioProcessor& owner;
    std::vector<std::unique_ptr<Clip>> savedClips;
    Clip* active = nullptr;
    std::atomic<std::int64_t> activeLength { 0 };
    // The owner's job state shows a clip worker's job.
    bool mirroringWorker = false;
    // Declared last so that it is destroyed first.
    teqo::ProcessorTimer timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CapturedClipTimeline)
};
