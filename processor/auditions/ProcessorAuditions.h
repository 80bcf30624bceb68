#pragma once

#include "processor/auditions/WorkspaceAuditionBus.h"
#include "processor/playback/SharedAudioBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace teqo
{
// What keeps a processor's auditions silent: a job, a take being captured, armed, asked for
// or starting, and offline rendering.
struct AuditionBlockers
{
    bool processing = false;
    bool recordData = false;
    bool standaloneRecordStarting = false;
    bool captureArmed = false;
    bool recordRequested = false;
    bool offline = false;
};

// One processor's auditions: its own bus, the ARA document's bus it shares with other
// processors once bound, and what it plays on its own bus. The processor holds its mutex
// around the message-thread calls and checks its own refusals (a held input, a running take)
// before them.
class ProcessorAuditions
{
public:
    using VolumeRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    explicit ProcessorAuditions (std::uint64_t ownerToUse) : owner (ownerToUse) {}

    // Preview audio converted to the rate the auditions play at, and that rate.
    struct PreparedAudio
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
    };

    // Plays from now on through the ARA document's bus. Message thread, before audio runs.
    void useSharedBus (std::shared_ptr<WorkspaceAuditionBus> bus);

    // The ARA document's bus, or null. Message thread.
    WorkspaceAuditionBus* sharedBus() const noexcept { return shared.get(); }

    // Gives the own bus the device rate, and a shared bus too while no host renderer plays it.
    // Message thread (preparation).
    void prepare (double deviceRate);

    // The audio converted from sourceRate to the rate auditions play at (a shared bus's, else
    // the device's), or none when the rates, the start, the channel count (1 or 2) or the
    // length make it unplayable. Not the audio thread: allocates and converts.
    std::optional<PreparedAudio> preparePreview (const juce::AudioBuffer<float>& audio, double sourceRate,
                                                 double startSeconds, double deviceRate) const;

    // Plays prepared preview audio as `auditionId` from startSeconds (paused unless play);
    // whether the bus took it. Message thread.
    bool startPreview (PreparedAudio prepared, const juce::String& auditionId, double startSeconds, bool play, float volume);

    // Plays a job's result read at the device rate: a paused audition of the same job
    // resumes, anything else starts at 0. Whether the bus took it. Message thread.
    bool startJob (const juce::String& jobId, juce::AudioBuffer<float> audio, double deviceRate);

    // Pauses whatever this processor auditions. Message thread.
    void pauseAll();

    // Pauses the audition whose id starts with idPrefix, on either bus. Message thread.
    void pauseMatching (const juce::String& idPrefix);

    // Pauses and forgets the own bus's audition when its id is exactly auditionId. Message thread.
    void forget (const juce::String& auditionId);

    // Moves the audition `itemId` to startSeconds, on the shared bus or, when this processor
    // plays it on its own bus, there with the stored position. Message thread.
    void seek (const juce::String& itemId, double startSeconds);

    // Sets the gain of this processor's audition on a shared bus. Message thread.
    void setSharedGain (float gain);

    // {"id", "playing", "positionSeconds", "durationSeconds"} for the page. Message thread.
    juce::var status() const;

    // Renders this processor's audition into the block at deviceRate; true when the block
    // now carries it. With a volume ramp the block is scaled by it (jumping first when
    // resetPending was raised). Audio thread: no lock, allocation or reference counting.
    bool render (juce::AudioBuffer<float>& block, double deviceRate, const AuditionBlockers& blockers,
                 VolumeRamp* volumeRamp, float volume, std::atomic<bool>& resetPending) noexcept;

    const std::uint64_t owner;

    // The own bus and what plays on it: audio at sampleRate, its id (a job id,
    // "vocal-preview", "clone-reference" or "library-demo:<id>"), whether it should play and
    // where the audio thread left it (samples).
    WorkspaceAuditionBus bus;
    SharedAudioBuffer buffer;
    juce::String id;
    std::atomic<bool> playing { false };
    std::atomic<int> position { 0 };
    double sampleRate = 44100.0;

private:
    std::shared_ptr<WorkspaceAuditionBus> shared;
    std::atomic<WorkspaceAuditionBus*> sharedForAudio { nullptr };
};
} // namespace teqo
