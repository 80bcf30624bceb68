#pragma once

#include "processor/playback/SharedAudioBuffer.h"
#include "utilities/RealtimeAudioState.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace teqo
{
// One frame of a vocal preview that follows the host transport.
struct VocalPreviewRenderFrame
{
    std::shared_ptr<const juce::AudioBuffer<float>> dry;
    std::shared_ptr<const juce::AudioBuffer<float>> wet;
    double sampleRate = 44100.0;
    std::int64_t hostStartSample = 0;
};

// A short stretch of the clip processed with the chosen voice, heard before a full job: its
// dry and wet audio, its expiry, the object the page renders and the attribution that ties a
// later job to it. It is usable only before it expires, while the service's preview policy is
// fresh. The processor holds its mutex around the message-thread calls.
class VocalPreview
{
public:
    // Wall-clock milliseconds since 1970. Called on the audio thread too: it must neither
    // lock nor allocate.
    using Clock = std::function<double()>;

    // The name the preview plays under on the audition bus.
    static constexpr const char* auditionId = "vocal-preview";

    // The system's wall clock.
    static double wallClockMilliseconds() noexcept;

    explicit VocalPreview (Clock clockToUse = wallClockMilliseconds);

    // Stores a new preview; the audio is at sampleRate. Message thread.
    void setAudio (juce::AudioBuffer<float> dryAudio, juce::AudioBuffer<float> wetAudio, double expiresAtMs, double rate);

    // Stores the preview's id and the voice, microphone and transpose it was made with. Message thread.
    void setAttribution (const juce::String& previewId, const juce::String& previewVoice,
                         const juce::String& previewMicrophone, int previewTranspose);

    // Unexpired, under a fresh policy, with wet audio. Message thread.
    bool isUsable() const;

    // The dry or wet audio as a 16-bit WAV file; empty unless usable. Message thread.
    juce::MemoryBlock wavBytes (bool dryAudio) const;

    // Starts following the host: sample 0 of the preview sounds at host sample
    // hostStartSample, from the dry or the wet audio. Message thread.
    void follow (std::int64_t hostStartSample, bool dryAudio);

    // Forgets the audio, the expiry, the attribution (the transpose stays) and the follow
    // frame, and leaves an empty page object. Message thread.
    void clear();

    // Writes the followed preview over the block that starts at host sample blockStart (none:
    // the host gave no position),
    // replacing what the output held where they overlap. Clears `following` once the preview
    // or the policy has expired; a frame at another rate plays nothing. Audio thread: no lock,
    // allocation or reference counting.
    void renderFollow (juce::AudioBuffer<float>& block, std::optional<std::int64_t> blockStart, double deviceRate) noexcept;

    // The page's object: the policy's keys, the request's keys and "browserPlaying". Message thread.
    juce::var object;
    // The access token the state belongs to. Message thread.
    juce::String token;
    // Counts preview requests; a request's result is dropped once it moved on. Message thread.
    int generation = 0;
    // Cancel flag of the running preview request, when one runs. Message thread.
    std::shared_ptr<std::atomic<bool>> cancel;

    // Read by the audio thread.
    std::atomic<bool> following { false };
    std::atomic<bool> playsDry { false };
    std::atomic<double> policyValidUntil { 0.0 };
    std::atomic<double> expiresAt { 0.0 };
    std::atomic<double> start { 0.0 };

    // The audio and its rate. Message thread.
    SharedAudioBuffer dry;
    SharedAudioBuffer wet;
    double sampleRate = 44100.0;

    // Attribution. Message thread.
    juce::String id;
    juce::String voice;
    juce::String microphone;
    int transpose = 0;

private:
    RealtimeAudioState<VocalPreviewRenderFrame> frames;
    Clock clock;
};
} // namespace teqo
