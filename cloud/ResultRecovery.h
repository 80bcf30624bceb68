#pragma once

#include "service/ServiceTransport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace teqo
{
// The user's texts of a result recovery.
namespace recoveryText
{
inline constexpr const char* couldNotRecover = "The processed file could not be recovered. Your clip and settings are unchanged.";
inline constexpr const char* connectToRecover = "Connect to recover the processed file. Your clip and settings are saved locally.";
inline constexpr const char* noLongerAvailable = "The processed file is no longer available for recovery. Your saved settings are unchanged.";
inline constexpr const char* temporarilyLimited = "Cloud recovery is temporarily limited. Your clip and settings are unchanged.";
inline constexpr const char* rangeNotCovered = "The saved result does not cover this clip's audio range.";
inline constexpr const char* mismatch = "The saved result does not match this clip.";
inline constexpr const char* recovering = "Recovering saved processed audio\xe2\x80\xa6";
} // namespace recoveryText

// What fetches a clip's missing processed file again: prepared by the processor on the message
// thread, then moved into the recovery thread, which owns it until it posts its completion.
struct ProcessedResultRecoveryRequest
{
    juce::var record;                           // the normalised recovery record
    juce::String accessToken;
    juce::AudioBuffer<float> sourceAudio;       // the clip's recorded source, sourceSamples long
    juce::AudioBuffer<float> hostOriginalAudio; // ARA: the host's audio of the render range
    juce::String hostTargetKey;
    double hostRenderStart = 0.0;               // seconds within the host's audio source
    double hostTargetStart = 0.0;
    bool hasHostOriginalAudio = false;
    int sourceSamples = 0;
    int renderOutputChannels = 0;
    double sampleRate = 0.0;                    // the clip position rate
    bool boundToAra = false;
    juce::File outputFolder;
    std::uint64_t recoveryGeneration = 0;
    std::uint64_t jobGeneration = 0;
    std::uint64_t clipGeneration = 0;
};

// A recovered result, shared by the recovery thread, its completion and the acceptance. The
// written file is deleted with the last reference unless the acceptance adopted it.
struct RecoveredProcessedFile
{
    RecoveredProcessedFile() = default;
    ~RecoveredProcessedFile();

    RecoveredProcessedFile (const RecoveredProcessedFile&) = delete;
    RecoveredProcessedFile& operator= (const RecoveredProcessedFile&) = delete;

    juce::AudioBuffer<float> audio;        // the fitted result; empty after a failure
    juce::File file;                       // the "Recovered-" WAV file, once created
    std::atomic<bool> keepFile { false };
    bool serviceUnreachable = false;       // the final reply had no usable status
};

// True when the first `samples` samples of every channel of `source` equal the request's copy
// byte for byte (channel counts and lengths agreeing). Pure; any thread.
bool sameRecoverySource (const juce::AudioBuffer<float>& source, int samples, const ProcessedResultRecoveryRequest& request);

// One request to the service (URL, method, extra header lines, time-out in ms).
using RecoveryExchange = std::function<JobHttpReply (const juce::String& url, const juce::String& method,
                                                     const juce::String& headerLines, int timeoutMs)>;

// One attempt: checks that the record's job is still the succeeded job of this clip, its source
// and its settings, then downloads its result. Status 0 without any request when the record is
// not an object, the token is empty, cancelled() holds, or the expected clip id (the record's
// "jobClipId", else "clipId", when empty) is unfit for a comparison; a mismatch is a 422
// "recovery_mismatch". Recovery thread.
JobHttpReply fetchSavedResult (const juce::var& record, const juce::String& accessToken, const RecoveryExchange& exchange,
                               const std::function<bool()>& cancelled, const juce::String& expectedClipId);

// True unless the record names a source hash and a regular file at "sourcePath" whose bytes hash
// to something else. Only regular files are read, in pieces, stopping (false) once cancelled()
// holds: a pipe or device there never blocks the thread. Any thread but the audio thread.
bool recoverySourceUnchanged (const juce::var& record, const std::function<bool()>& cancelled);

// The process-wide limit of two recoveries downloading at once.
class RecoveryDownloadSlot
{
public:
    static constexpr int limit = 2;

    // Takes a slot when one is free; never waits. Any thread.
    static bool tryTake() noexcept;
    static void release() noexcept;
    static int held() noexcept { return count.load(); }

private:
    static std::atomic<int> count;
};

} // namespace teqo
