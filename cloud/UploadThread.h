#pragma once

#include "cloud/AsyncJobClient.h"
#include "cloud/JobRequestPreparation.h"
#include "cloud/UploadThreadProcessor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace teqo
{
// The user's texts of a job thread.
namespace uploadThreadText
{
inline constexpr const char* couldNotConnect = "Could not connect to TEQO. Check your connection and try again.";
inline constexpr const char* lookupFailed = "Unable to check the saved processing job.";
inline constexpr const char* noConfirmedJob = "The saved upload has no confirmed processing job. Your clip and settings are safe.";
inline constexpr const char* storageFull = "Recovery storage is full. This render won't have seven-day recovery.";
} // namespace uploadThreadText

// The process button of the older processing panel in a cloud job phase.
struct ProcessButtonState
{
    const char* caption;
    bool enabled;
};

// What the process button shows in the phase. Any thread.
ProcessButtonState processButtonFor (int phase);

// True when a downloaded result is a WAV file the processor can take: a whole RIFF/WAVE file
// the framework's reader opens, with a sample rate, 1 to 8 channels, and at most 256 MiB as
// 32-bit float samples. Any thread.
bool isAcceptableResultWav (const juce::MemoryBlock& body);

// Finds a saved job whose creation was sent but never confirmed: pages through the account's
// jobs (GET /v1/jobs, newest first, at most 100 pages of 100) for the one whose
// "client_context"."request_id" is the handle's request id, then follows it with the client. The
// saved handle is forgotten only when the last page holds no such job. Job thread.
JobHttpReply lookUpSavedJob (const AsyncJobClient& client, const juce::String& accessToken, JobHandle handle);

// The background thread that carries one processing request of one processor from start to end,
// in one of three kinds: a new job, a resumed saved job, or the recovery of a finished job's
// result. It never touches the user interface: everything for the message thread goes through
// post(), which drops the work once the processor has gone or started another job.
//
// Made, replaced and destroyed on the message thread; run() is the job thread. Destroying it
// asks the thread to exit, cancels its open request and waits until run() has returned.
class UploadThread final : public juce::Thread, private JobRequestServices
{
public:
    // The whole body of a recovery thread; the recovery request lives in it.
    using RecoveryBody = std::function<void (UploadThread&)>;

    // A new job for the clip's WAV bytes (copied) and the settings selection's JSON text; moves
    // the processor's job generation on. Message thread.
    static std::unique_ptr<UploadThread> newJob (std::shared_ptr<UploadThreadProcessor> processor, const juce::String& sourceName,
                                                 const juce::MemoryBlock& wav, const juce::String& settingsJson);

    // Continues a saved job after a reload, never creating a second one; moves the job
    // generation on. Message thread.
    static std::unique_ptr<UploadThread> resume (std::shared_ptr<UploadThreadProcessor> processor, const JobHandle& savedJob,
                                                 const juce::var& settings, const juce::String& accessToken);

    // Fetches a finished job's result again; keeps the current job generation, so the calls
    // of a running job stay valid. Message thread.
    static std::unique_ptr<UploadThread> recovery (std::shared_ptr<UploadThreadProcessor> processor, RecoveryBody body);

    ~UploadThread() override;

    // Starts the thread with the priority of its kind; false when it cannot start. Message thread.
    bool start();

    // Hands work to the message thread, where it runs only while the processor exists and its
    // job generation is still this thread's; discarded when the message manager is gone or
    // shutting down. Job thread; never waits.
    void post (std::function<void()> work);

    // The processor's job generation this thread belongs to. Any thread.
    std::uint64_t jobGeneration() const noexcept { return generation; }

    bool isResuming() const noexcept { return resuming; }
    bool isRecovering() const noexcept { return recovering; }

    // The job thread's HTTP client, for a recovery body's requests. Job thread.
    JobHttpClient& httpClient() noexcept { return http; }

    // Runs the job protocol for one request with this thread's callbacks (a resumed job whose
    // creation was never confirmed is first looked up by its request id) and returns the final
    // reply. Job thread.
    JobHttpReply runJobClient (const JobHandle& handle, const juce::String& accessToken, bool flacTransport,
                               const JobTarget& create, const JobTarget& legacy, bool asyncOnly) override;

private:
    enum class Kind
    {
        newJob,
        resume,
        recovery
    };

    UploadThread (Kind kind, std::shared_ptr<UploadThreadProcessor> owner);

    void run() override;

    JobHttpReply requestJobAudio();
    void handleReply (const JobHttpReply& reply);
    AsyncJobClient makeClient (const juce::String& accessToken, bool flacTransport, bool asyncOnly, bool& noticeShown);
    bool abandoned();
    void onJob (const juce::var& job, const juce::String& accessToken, bool& noticeShown);
    JobRequestFunction requestFunction (bool flacTransport);

    // JobRequestServices
    bool negotiateFlacTransport (const juce::String& accessToken) override;
    bool encodeFlac (const juce::MemoryBlock& wav, juce::MemoryBlock& flac) override;
    std::vector<ServiceFormPart> uploadForm (const juce::MemoryBlock& audio, bool flac, const juce::String& metadataText) override;
    JobHttpReply errorReply (const juce::String& message) override;
    JobRequestFunction checkRequests() override;

    const std::shared_ptr<UploadThreadProcessor> processor;
    juce::String sourceName;
    juce::MemoryBlock audio;
    juce::String settingsJson;
    juce::String jobId;
    const bool resuming;
    const bool recovering;
    RecoveryBody recoveryBody;
    bool resultAccepted = false;
    JobHandle savedJob;
    juce::String accessToken;
    std::uint64_t generation = 0;
    std::atomic<bool> abandonedForAccount { false };

    // Its open request is cancelled by the destructor (and every later one refused).
    JobHttpClient http;
};
} // namespace teqo
