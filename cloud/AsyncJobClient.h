#pragma once

#include "cloud/JobHandle.h"
#include "cloud/JobHttp.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
// The job phase the processor publishes while a job thread runs (the process button and the
// views read it).
namespace cloudJobPhase
{
inline constexpr int idle = 0;
inline constexpr int creating = 1;
inline constexpr int downloading = 2;
inline constexpr int placing = 3;
inline constexpr int queued = 4;
inline constexpr int harmony = 5;
inline constexpr int running = 6;
inline constexpr int cancelling = 7;
inline constexpr int retrying = 8;
inline constexpr int resuming = 8;  // a reloaded job waiting for its resume shows as retrying
inline constexpr int legacy = 9;
} // namespace cloudJobPhase

// The user's texts of the job protocol's own failures.
namespace jobClientText
{
inline constexpr const char* savedJobUnavailable = "This saved processing job is unavailable.";
inline constexpr const char* modeUnavailable = "This processing mode is unavailable on this server. Refresh access before trying again.";
inline constexpr const char* startFailed = "Unable to start processing. Please try again.";
inline constexpr const char* checkFailed = "Unable to check processing. Please try again.";
inline constexpr const char* processingFailed = "Unable to process this audio. Please try again.";
inline constexpr const char* jobCancelled = "Job cancelled";
} // namespace jobClientText

// Carries one processing request through the service's asynchronous job interface: creates the
// job under one idempotency key (or continues a known job), follows it by polling and long
// polling, sends the user's cancel, downloads the result, and falls back to the older
// synchronous endpoint where the job interface is missing. It does no I/O itself: every
// request, pause, phase and record goes through the callbacks, all called on the thread that
// calls run(), one at a time.
struct AsyncJobClient
{
    JobRequestFunction request;                               // one HTTP exchange
    std::function<void (int)> setPhase;                       // publishes the cloud job phase
    std::function<bool()> isAbandoned;                        // give up without a result
    std::function<bool()> cancelRequested;                    // the user's cancel request stands
    std::function<void (int)> wait;                           // pause, ended early on wake-up
    std::function<void (const JobHandle&)> onHandle;          // the job identity changed
    std::function<void (const juce::var&)> onJob;             // a job object arrived; may be empty
    std::function<bool (const JobHttpReply&)> validateResult; // accepts a result; may be empty
    bool asyncOnly = false;                                   // never use the synchronous endpoint

    // A refused result (no audio, or refused by validateResult) is downloaded again at most
    // this many times before the run fails, keeping the job's handle for a later resume or
    // recovery: a result that can never pass would otherwise be fetched for ever.
    static constexpr int maxRefusedResults = 5;

    // Runs the whole protocol and returns the final reply. With a job id in the handle the
    // create and legacy targets are not used. Job thread; blocks for the whole job.
    JobHttpReply run (const JobTarget& create, const JobTarget& legacy, const juce::String& accessToken, JobHandle handle) const;

    // True for a service id in UUID form (either case of hexadecimal digits). Any thread.
    static bool validId (const juce::String& id);

    // True when the service can find a saved job again: by its id, or, before the creation
    // answered, by the request id it was created with (1 to 128 characters). Any thread.
    static bool findable (const juce::String& jobId, const juce::String& requestId);

    // A failure reply: status 500, JSON {"status": "error", "message", "code"}; the message
    // passes through the service error vocabulary, the code (left out when empty) through
    // publicJobErrorCode. Any thread.
    static JobHttpReply error (const juce::String& message, const juce::String& code);

    // True for a 429 whose "code" says the service refuses to take the job now: final, not
    // transient. Any thread.
    static bool admissionRefused (const JobHttpReply& reply);
};

// The job error codes the user's side may see; every other code becomes "processing_failed".
// Any thread.
juce::String publicJobErrorCode (const juce::String& code);

// True for the statuses the job protocol retries: no usable reply (0), 408, 429, 5xx. Any thread.
bool isTransientJobStatus (int status);
} // namespace teqo
