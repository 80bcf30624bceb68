#pragma once

#include "service/ServiceTransport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace teqo
{
// Downloads of history results that are not on this computer, one registry per processor:
// which jobs are downloading, their last outcome and when they may be tried again. The registry
// itself is message-thread only; one download runs on a background thread with copies of what
// it needs (Work) and hands back an Outcome.
class WorkspaceHistoryDownloads
{
public:
    struct Entry
    {
        bool busy = false;
        juce::String message;
        std::int64_t retryAt = 0; // milliseconds since 1970; 0: none
        int status = 0;
    };

    // One blocking request: URL, method, extra header lines ("Name: value\r\n" each) and the
    // connection time-out in; the reply out. Background thread.
    using RequestFunction = std::function<JobHttpReply (const juce::URL&, const juce::String&, const juce::String&, int)>;

    // What one download needs, captured on the message thread.
    struct Work
    {
        std::uint64_t generation = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
        juce::String token;
        juce::File target;
        juce::String jobId;
        RequestFunction http;
        bool automatic = false;
    };

    // How one download ended.
    struct Outcome
    {
        std::uint64_t generation = 0;
        juce::String token;
        juce::String jobId;
        int status = 0;
        std::int64_t retryAt = 0;
        juce::String message;
        bool attempted = false;
        bool saved = false;
        bool automatic = false;
    };

    static constexpr int maxBusyDownloads = 2;
    static constexpr std::int64_t maxResultBytes = 134217728;
    static constexpr std::int64_t maxLookupBytes = 1048576;

    juce::String account;
    juce::String token;
    std::uint64_t generation = 0;
    std::map<juce::String, Entry> entries;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);
    // The download's HTTP function; tests put another of the same signature in its place.
    RequestFunction http = request;

    // Forgets every download of another account or token: raises the running downloads' cancel
    // flag, installs a fresh one, counts a new generation and empties the entries. Message thread.
    void reset (const juce::String& userId, const juce::String& accessToken);

    // The number of entries that are downloading. Message thread.
    int busyCount() const;

    // Writes "resultAvailable" and, for a finished job, "cloudResult" into the history job
    // object (a copy the caller owns). resultOnDisk: the job's processed file exists here.
    // Message thread.
    void addResultKeys (juce::var& job, bool resultOnDisk, bool serviceAvailable, std::int64_t nowMs) const;

    // True when the service still keeps the job's result for download. Pure; any thread.
    static bool available (const juce::var& job, std::int64_t nowMs);

    // True when a job lookup's reply names this very job and the service still keeps its
    // result. Pure; any thread.
    static bool lookupKeepsResult (const JobHttpReply& reply, const juce::String& jobId, std::int64_t nowMs);

    // "TEQO <job id>.wav" in the account's folder of `root`; an empty path without a user id or
    // with an id that is not a service id. Pure; any thread.
    static juce::File file (const juce::File& root, const juce::String& accountKey, const juce::String& jobId);

    // "Cloud clips" in "Teqo" of the user's documents folder. Any thread.
    static juce::File defaultRoot();

    // The cross-process lock of one download file. Pure; any thread.
    static juce::String lockName (const juce::File& target);

    // The download's HTTP function: the body is read only for status 200, capped at 128 MiB for a
    // "/result" path and 1 MiB otherwise; over the cap the status is 422. Background thread.
    static JobHttpReply request (const juce::URL& url, const juce::String& method, const juce::String& headers, int timeoutMs);

    // Writes bytes that are an acceptable WAV result to the target through the checked writer;
    // false, leaving no file, when they are not or the write failed. Background thread.
    static bool save (const juce::MemoryBlock& bytes, const juce::File& target);

    // When a download that got this reply may be tried again, milliseconds since 1970; 0 when
    // at once. Pure; any thread.
    static std::int64_t retryTime (const JobHttpReply& reply, std::int64_t nowMs);

    // The user's message for a failed download's status. Pure; any thread.
    static juce::String failureMessage (int status);

    // The download itself: takes the file's lock, looks the job up, fetches and saves the
    // result. Nothing when it was stopped (sign-out or pool shut-down): such a download reports
    // nothing. Background thread.
    static std::optional<Outcome> download (const Work& work);
};
} // namespace teqo
