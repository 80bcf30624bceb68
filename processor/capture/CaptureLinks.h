#pragma once

#include "processor/playback/TimelinePlaybackFrame.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>

class AudioPluginAudioProcessor;

namespace teqo
{
// The active timeline clip as a job start reads it.
struct TimelineJobClip
{
    juce::MemoryBlock savedState;   // the clip's saved processor state
    bool hasWorker = false;         // a worker processor already runs the clip's job
    double sourceStart = 0.0;       // seconds into the recording
    double duration = 0.0;          // seconds shown when trimmed
    bool trimmed = false;
    double resultSourceStart = 0.0; // seconds into the recording where the result begins
    float tuningAmount = -1.0f;     // negative: the clip follows the global tuning
    int tuningKey = 0;
    juce::String tuningScale { "chromatic" };
    std::shared_ptr<const juce::AudioBuffer<float>> tunedSource;
};

// What take capture needs of the capture timeline of a main processor. The timeline
// implements it; until it exists a processor has none, and takes stay in the processor.
class CaptureTimelineLink
{
public:
    virtual ~CaptureTimelineLink() = default;

    // Stores the processor's current take as a timeline clip and makes it active. Message thread.
    virtual void saveActive() = 0;

    // After a take with no samples, reloads the previous clip and sets the status message.
    // Message thread.
    virtual void restoreEmptyCapture() = 0;

    // Clips that count toward the take limit: visible ones, and hidden ones with a worker.
    // Message thread.
    virtual int countedClips() const = 0;

    // Copies the overdub choice into the timeline and hands the audio thread a new frame of
    // its clips. Message thread.
    virtual void publishAudio (bool recordOverExistingClips) = 0;

    // Renders the timeline's clips over the host's audio in the block at the host position
    // (the plug-in without ARA, and offline renders). Audio thread; no lock, no allocation.
    virtual void render (juce::AudioBuffer<float>& block,
                         const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept = 0;

    // From the published frame: the earliest start sample of the clips that end after the
    // take's start, or none when the frame records over existing clips. Audio thread; no lock.
    virtual std::optional<std::int64_t> nextClipStart (std::int64_t takeStartSample) const noexcept = 0;

    // The start sample of the active clip on the timeline. Audio thread; no lock.
    virtual std::int64_t activeClipStartSample() const noexcept = 0;

    // The newest playback frame the timeline handed over, or none; valid until the next
    // call. Audio thread; no lock.
    virtual const TimelinePlaybackFrame* readPlaybackFrame() noexcept = 0;

    // The timeline's playback length in samples, published with its frames. Audio thread.
    virtual std::int64_t playbackLength() const noexcept = 0;

    // The worker processor of the active clip, or null. Message thread.
    virtual AudioPluginAudioProcessor* activeClipWorker() { return nullptr; }

    // One step of the timeline's 100 ms tick: copies workers' jobs and results back. Message thread.
    virtual void tick() {}

    // A new source begins (a take, an import): remembers which clips are visible, keeps the
    // active clip as the origin to return to, and leaves no clip active. Message thread.
    virtual void beginCapture() = 0;

    // Keeps every clip's tuned audio in step with its tuning. Message thread.
    virtual void updateTuning() = 0;

    // Whether playback waits for tuned audio, and forgetting that wait. Message thread.
    virtual bool tuningResumePending() const noexcept = 0;
    virtual void cancelTuningResume() noexcept = 0;

    // Whether the tuned audio of the active clip (of every visible clip when `all`) is ready,
    // leaving out clips imported during playback when `skipImportedWhilePlaying`. Message thread.
    virtual bool tuningReady (bool all, bool skipImportedWhilePlaying) = 0;

    // The active clip, or none when no clip is active. Message thread.
    virtual std::optional<TimelineJobClip> activeJobClip() = 0;

    // Clears the active clip's pending-parent clip id. Message thread.
    virtual void clearActivePendingParent() = 0;

    // A new hidden clip worker loaded with `savedState` and given the account access, or null
    // when it cannot be made. Message thread.
    virtual std::unique_ptr<AudioPluginAudioProcessor> makeWorker (const juce::MemoryBlock& savedState) = 0;

    // Marks the active clip's job running and makes `worker` its worker processor; a worker
    // it had before is destroyed. Message thread, under the owner's processorMutex.
    virtual void installActiveWorker (std::unique_ptr<AudioPluginAudioProcessor> worker) = 0;
};

// What take capture tells the editor and its visualiser. The editor implements it and
// registers itself with the processor; all calls come on the message thread.
class TakeViewLink
{
public:
    virtual ~TakeViewLink() = default;

    // A host take began: process controls off, visualiser reset, record button "Stop".
    virtual void takeBegan() = 0;

    // A take ended: record controls back to not armed (and, for host takes, the process
    // controls on), visualiser refreshed, audio revision incremented, state published.
    virtual void takeFinished (bool hostTake) = 0;

    // Audio changed under the visualiser (a new rate, a dropped result): refresh and repaint.
    virtual void refreshVisualiser() = 0;

    // The capture timeline's audible content changed (a take stored or loaded, a clip moved, a
    // result arrived): the clip audio revision grows so the page loads the audio again, the
    // clip view refreshes its playback bar, waveform (forced), animation and frame clock and
    // repaints, and the page gets the workspace state, forced.
    virtual void clipAudioChanged() = 0;
};
} // namespace teqo
