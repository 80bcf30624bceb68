#pragma once

#include "utilities/RealtimeAudioState.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace teqo
{
// One audio player over the processor's output: a job result, the vocal preview, a clone
// reference or a library demo. The message thread starts, pauses and queries it under a spin
// lock; one audio thread at a time renders it through a three-slot hand-over. Several
// processors may share one bus; each acts only on the current audition when it owns it.
class WorkspaceAuditionBus
{
public:
    using Audio = std::shared_ptr<const juce::AudioBuffer<float>>;

    static constexpr std::uint64_t noOwner = ~(std::uint64_t) 0;

    // One published state of the bus, as the audio thread plays it.
    struct Frame
    {
        Audio audio;
        double sampleRate = 44100.0;
        int startSample = 0;
        float gain = 0.25f;
        bool playing = false;
        std::uint64_t generation = 0;
        std::uint64_t owner = 0;
    };

    WorkspaceAuditionBus() = default;
    WorkspaceAuditionBus (const WorkspaceAuditionBus&) = delete;
    WorkspaceAuditionBus& operator= (const WorkspaceAuditionBus&) = delete;

    // Sets the rate audio must have to start. A playing audition keeps playing only when the
    // rate is unchanged and it had not finished; otherwise it pauses where it was. Message thread.
    void prepare (double newSampleRate);

    // Starts an audition of `owner` at startSeconds (clamped into the audio), replacing any
    // other. False, with nothing changed, when the audio is not at the prepared rate or
    // startSeconds is not finite. Message thread.
    bool startShared (std::uint64_t owner, const juce::String& id, Audio audio, double audioRate,
                      float gain, double startSeconds, bool play);

    // startShared with the buffer moved into new shared samples. Message thread.
    bool start (std::uint64_t owner, const juce::String& id, juce::AudioBuffer<float> audio, double audioRate,
                float gain, double startSeconds, bool play);

    // Pauses the current audition at its position when `owner` owns it and its id starts with
    // idPrefix (an empty prefix matches every id). Message thread.
    void pause (std::uint64_t owner, const juce::String& idPrefix);

    // Moves `owner`'s audition to startSeconds (clamped into the audio) when its id is exactly
    // `itemId`; it keeps playing only if it played and had not reached its end. Message thread.
    void seek (std::uint64_t owner, const juce::String& itemId, double startSeconds);

    // Changes the gain of `owner`'s audition without restarting it. Message thread.
    void setGain (std::uint64_t owner, float newGain);

    // {"id", "playing", "positionSeconds", "durationSeconds"} of `owner`'s audition; empty
    // values when another owner's audition is current. Message thread.
    juce::var status (std::uint64_t owner) const;

    // The rate audio must have to start; message thread.
    double preparedSampleRate() const;

    // Silences every audition of `silenced` until the next start. Any thread; lock-free.
    void stopOwner (std::uint64_t silenced) noexcept { stoppedOwner.store (silenced); }

    // Renders one block into `out` (cleared first) at the device's sampleRate; true when the
    // block now carries the audition. A second renderer running at the same moment renders
    // nothing. Audio thread: no lock, allocation or reference counting.
    bool render (juce::AudioBuffer<float>& out, double deviceRate, bool enabled) noexcept;

    // The play position after the last rendered block; any thread.
    int lastRenderedPosition() const noexcept { return renderedPosition.load (std::memory_order_relaxed); }

    // Prepared real-time host editor renderers that play this bus; while above 0 a
    // processor's own callback leaves its output alone.
    std::atomic<int> hostRenderers { 0 };

private:
    // Caller holds lock.
    void publish (bool newGeneration);
    int currentPosition() const noexcept;
    int audioLength() const noexcept { return audio != nullptr ? audio->getNumSamples() : 0; }

    RealtimeAudioState<Frame> frames;
    std::atomic<bool> rendering { false };

    // Written by the audio thread, read by the message thread: single words, no ordering needed.
    std::atomic<std::uint64_t> renderedGeneration { noOwner };
    std::atomic<std::uint64_t> finishedGeneration { noOwner };
    std::atomic<int> renderedPosition { 0 };
    std::atomic<std::uint64_t> stoppedOwner { noOwner };

    // Audio thread only.
    std::uint64_t renderGeneration = noOwner;
    int renderPosition = 0;

    // Staged state, under lock.
    mutable juce::SpinLock lock;
    std::uint64_t generation = 0;
    Audio audio;
    juce::String id;
    std::uint64_t owner = 0;
    int startSample = 0;
    double sampleRate = 44100.0;
    float gain = 0.25f;
    bool playing = false;
};
} // namespace teqo
