#pragma once

#include "service/ServiceTransport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace teqo
{
// The background exchange of one vocal preview with the service: uploads the dry region and
// the metadata, follows the preview's state, downloads the processed audio, checks it, fits its
// level to the dry region and gives the one outcome to post, or none when told to stop.

namespace vocalPreviewMessage
{
inline constexpr const char* couldNotStart = "Could not start the vocal preview.";
inline constexpr const char* failed = "Vocal preview failed. Try again.";
inline constexpr const char* couldNotCheck = "Could not check the vocal preview.";
inline constexpr const char* cancelled = "Vocal preview cancelled.";
inline constexpr const char* unreadable = "The vocal preview expired or could not be read. Preview again.";
inline constexpr const char* fallback = "Unable to complete this request. Please try again.";
} // namespace vocalPreviewMessage

// How long the service may take to make a preview before the job cancels it.
inline constexpr double vocalPreviewDeadlineMs = 660000.0;

// What the exchange needs of a preview request: private copies, except the stop flag, which the
// processor shares to cancel it.
struct VocalPreviewUpload
{
    juce::String accessToken;
    juce::String userName;
    juce::var metadata;
    double sourceSampleRate = 44100.0;
    juce::AudioBuffer<float> dry; // one channel at sourceSampleRate
    std::shared_ptr<std::atomic<bool>> stop;
};

// What the job hands to the message thread.
struct VocalPreviewOutcome
{
    juce::var reply;          // the last JSON reply read; void when none could be read
    juce::String message;     // empty on success
    juce::AudioBuffer<float> wet; // at the request's source rate; empty on failure
    double expiresAtMs = 0.0;     // milliseconds since 1970; 0 on failure
};

// The job's ties to the outside, replaceable so that tests run the 660 s deadline in moments.
struct VocalPreviewEnvironment
{
    // One exchange: URL, method, header lines and, for the creation, the multipart form.
    using Http = std::function<JobHttpReply (const juce::String&, const juce::String&, const juce::String&,
                                             std::vector<ServiceFormPart>)>;

    Http http;                                  // default: previewHttp
    std::function<double()> monotonicMs;        // default: the high-resolution millisecond counter
    std::function<double()> wallClockMs;        // default: milliseconds since 1970
    std::function<void (int)> sleepMs;          // default: the thread sleeps
    std::function<bool()> shouldExit;           // default: the pool job or its thread is asked to end
    std::function<juce::String()> deviceToken;  // default: the stored processing-device token

    // The production environment.
    static VocalPreviewEnvironment standard();
};

// Runs the whole exchange on the calling thread (a pool thread). Returns the outcome to post,
// or none when the stop flag was set before the upload or before a success, or the pool asked
// the job to end.
std::optional<VocalPreviewOutcome> runVocalPreviewExchange (const VocalPreviewUpload& upload,
                                                             const VocalPreviewEnvironment& environment);

// The processed audio of a status 200 reply, when acceptable: a WAV file of 1 or 2 channels at
// 8000 to 192000 Hz, 1 sample to 4 seconds long, every sample finite. False otherwise, leaving
// audio and sampleRate unspecified. Any thread.
bool readVocalPreviewAudio (const juce::MemoryBlock& body, juce::AudioBuffer<float>& audio, double& sampleRate);

// The reply's "preview"."expires_at" in milliseconds since 1970; 0 when missing or unreadable.
double vocalPreviewExpiryMs (const juce::var& reply);

// Scales the wet audio toward the dry audio's RMS, never past a peak of 0.95; audio whose
// largest channel RMS is 1e-8 or less stays as it is. Any thread.
void fitVocalPreviewLevel (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry);
} // namespace teqo
