#pragma once

#include "processor/playback/VocalLaneSettings.h"
#include "utilities/RecursivePriorityMutex.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace teqo
{
inline constexpr const char* exportCancelledMessage = "Timeline export cancelled.";
inline constexpr const char* exportTooLongMessage = "This timeline is too long for a WAV file. Move the clips closer together.";
inline constexpr const char* exportNothingMessage = "Add audio to the timeline before exporting.";
inline constexpr const char* exportUnwritableMessage = "Could not save this file. Choose a writable folder and try again.";
inline constexpr const char* exportRateChangedMessage = "The audio settings changed. Export the timeline again.";
inline constexpr const char* exportClipChangedMessage = "The clip audio changed. Export the timeline again.";

// What an export renders, frozen from the timeline when it began and moved into its job.
struct TimelineExportPlan
{
    // The most frames a WAV file of two 24-bit channels holds.
    static constexpr std::int64_t maxFrames = 715'816'959;

    double sampleRate = 0.0;
    VocalLaneSettings lane;
    bool singleClip = false;
    std::int64_t length = 0;    // samples of material: the last clip's end or the backing's
    std::int64_t clipsEnd = -1; // samples of vocal material
    // Adds the backing track to a block at an export position; empty without one.
    std::function<void (juce::AudioBuffer<float>& block, std::int64_t position)> backing;
    // Renders the clips into a block at an export position; empty when the plan is unusable.
    std::function<juce::Result (juce::AudioBuffer<float>& block, std::int64_t position, juce::Thread& thread)> clips;
};

// One clip of an export, as the plan captured it: where it lies in the export, where it begins
// in its source and processed audio, and the stamp of its audio when the plan was made.
struct TimelineExportSource
{
    juce::String clipId;
    std::uint64_t audioStamp = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t sourceOffset = 0;
    std::int64_t processedOffset = 0;
    std::int64_t clipsEnd = 0;
    float blend = 0.0f;
    std::shared_ptr<const juce::AudioBuffer<float>> tuned;

    // Writes the clip's frames of the block at export position p into the block, replacing what
    // was there: source and processed audio blended, the processed part faded in and out where it
    // begins or ends inside the clip, the clip faded over 5 ms except at position 0 and at the end
    // of the vocal material. Any thread; allocates nothing.
    void render (juce::AudioBuffer<float>& block, std::int64_t p, const juce::AudioBuffer<float>& source,
                 const juce::AudioBuffer<float>& processed, double rate) const noexcept;
};

// The thread that renders a plan into a 24-bit stereo WAV file beside the target and moves it
// over the target only when the whole export succeeded. The editor polls finished, progress and
// message on the message thread; destroying the job stops the thread and waits for it.
class TimelineExportJob final : private juce::Thread
{
public:
    TimelineExportJob (juce::File target, TimelineExportPlan plan);
    ~TimelineExportJob() override;

    // Starts the thread; false, finished, with "Could not start the export. Please try again."
    // when it did not start. Message thread.
    bool start();

    // Asks the thread to end and wakes it; it ends with "Timeline export cancelled.". Any thread.
    void cancel();

    bool isFinished() const noexcept { return finished.load(); }
    float progress() const noexcept { return done.load(); }
    bool isSingleClip() const noexcept { return plan.singleClip; }
    // Empty on success; the reason otherwise. Any thread.
    juce::String message() const;

    // The frames the export writes at most: the material, plus the effects' tail after the vocal.
    static std::int64_t plannedTotal (const TimelineExportPlan& plan);

private:
    void run() override;
    juce::Result render();
    void finish (const juce::Result& result);

    const juce::File target;
    TimelineExportPlan plan;
    std::atomic<bool> finished { false };
    std::atomic<float> done { 0.0f };
    mutable RecursivePriorityMutex messageLock;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineExportJob)
};
} // namespace teqo
