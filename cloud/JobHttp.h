#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace teqo
{
// Where a job request goes: the URL and, for a POST, the multipart form sent as its body (the
// upload forms of a new job).
struct JobTarget
{
    juce::String url;
    std::vector<ServiceFormPart> form;
};

// The one blocking HTTP primitive of a job thread. Every exchange of a job with the service goes
// through perform(): HTTPS only, no redirect followed (a 3xx is the reply), the whole body read
// into memory up to 128 MiB, and a FLAC result decoded to WAV so that everything above sees WAV
// bytes (a FLAC result that fails its checks stays FLAC, a result that is no audio). Every lack
// of a usable reply is status 0.
//
// perform() runs on the job thread. requestExit() and the destructor may run on any other
// thread: they make a running request end at once and every later one return status 0 without
// any traffic; the destructor waits until the running request has returned.
class JobHttpClient
{
public:
    // The largest accepted reply body.
    static constexpr std::size_t maxBodyBytes = 134217728;

    // bodyCap bounds the reply bodies this client accepts; only tests use another than the
    // service's.
    explicit JobHttpClient (std::size_t bodyCap = maxBodyBytes) : bodyLimit (bodyCap) {}
    ~JobHttpClient();

    JobHttpClient (const JobHttpClient&) = delete;
    JobHttpClient& operator= (const JobHttpClient&) = delete;

    // One request with the method ("GET", "POST", ...), extra header lines (each ending in
    // "\r\n") and the connection time-out. The form is sent only when the method is "POST".
    // Job thread.
    JobHttpReply perform (const JobTarget& target, const juce::String& method,
                          const juce::String& headerLines, int timeoutMs);

    // Ends the running request and refuses every later one. Any thread.
    void requestExit();

    // True once requestExit() or the destructor ran. Any thread.
    bool exitRequested() const noexcept { return exiting.load(); }

private:
    std::mutex streamLock;
    std::condition_variable requestEnded;
    std::atomic<bool> exiting { false };
    int runningRequests = 0;
    const std::size_t bodyLimit;
};

// The request function that a job client is given: target, method, extra header lines and
// connection time-out in; the reply out. Job thread.
using JobRequestFunction = std::function<JobHttpReply (const JobTarget&, const juce::String&, const juce::String&, int)>;

// Replaces a status 200 FLAC result ("audio/flac") by its WAV ("application/octet-stream") when
// decodeResultFlac accepts it. A result that cannot be trusted stays as it came, FLAC, so that
// the job protocol counts it as a refused result, not as a lost connection. Any thread but the
// audio thread.
void decodeFlacResult (JobHttpReply& reply);

// The header lines of a job request, in this order: the caller's lines, the FLAC accept line for
// a result download when FLAC results are allowed, the processing-device line when a token
// exists. Pure; any thread.
juce::String jobRequestHeaderLines (const juce::String& callerLines, const juce::String& url,
                                    bool flacResults, const juce::String& deviceToken);

// True when a 200 or 202 reply on a job path has the shape the job protocol needs: "jobs" an
// array for the job list (GET v1/jobs), "job" an object with a non-empty "state" otherwise.
// Replies of other paths and statuses pass. Pure; any thread.
bool jobReplyHasExpectedShape (const juce::String& url, const juce::String& method, const JobHttpReply& reply);

// The job client's request function on top of the client: adds the accept and device headers,
// downgrades a job reply of the wrong shape to status 0, and reports afterwards whether the
// service was reachable. deviceToken is asked before every request (empty: no token);
// noteReachability may be empty. The client must outlive the function.
JobRequestFunction makeJobRequestFunction (JobHttpClient& client, bool flacResults,
                                           std::function<juce::String()> deviceToken,
                                           std::function<void (bool reachable)> noteReachability);
} // namespace teqo
