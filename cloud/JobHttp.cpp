#include "cloud/JobHttp.h"

#include "cloud/ResultFlac.h"
#include "service/ServiceConnection.h"

namespace teqo
{
namespace
{
// The URL's path without the leading "/" and without query or fragment.
juce::String pathOf (const juce::String& url)
{
    const auto afterScheme = url.fromFirstOccurrenceOf ("://", false, false);
    const auto slash = afterScheme.indexOfChar ('/');

    if (slash < 0)
        return {};

    auto path = afterScheme.substring (slash + 1);
    const auto end = path.indexOfAnyOf ("?#");
    return end < 0 ? path : path.substring (0, end);
}

} // namespace

void decodeFlacResult (JobHttpReply& reply)
{
    if (reply.status != 200 || ! reply.headers.getValue ("Content-Type", {}).containsIgnoreCase ("audio/flac"))
        return;

    juce::MemoryBlock wav;

    if (! decodeResultFlac (reply.body, wav))
        return;

    reply.body = std::move (wav);
    reply.headers.set ("Content-Type", "application/octet-stream");
}

namespace
{
// The reply's top-level "code" when it is an admission refusal's 429, else empty.
juce::String refusalCode (const JobHttpReply& reply)
{
    return reply.status == 429 ? reply.json()["code"].toString() : juce::String();
}
} // namespace

JobHttpClient::~JobHttpClient()
{
    requestExit();

    std::unique_lock guard (streamLock);
    requestEnded.wait (guard, [this] { return runningRequests == 0; });
}

void JobHttpClient::requestExit()
{
    const std::lock_guard guard (streamLock);
    exiting = true;
}

JobHttpReply JobHttpClient::perform (const JobTarget& target, const juce::String& method,
                                     const juce::String& headerLines, int timeoutMs)
{
    auto request = ServiceRequest::to (method, target.url)
                       .withHeaderLines (headerLines)
                       .withConnectTimeout (timeoutMs)
                       .withMaxBody (bodyLimit)
                       .withCancel ([this] { return exiting.load(); });

    if (method == "POST")
        request.formParts = target.form;

    {
        // Read under the lock that requestExit() takes: once it has run, nothing starts.
        const std::lock_guard guard (streamLock);

        if (exiting)
            return {};

        ++runningRequests;
    }

    auto reply = ServiceTransport::send (request);

    if (exiting)
        reply.status = 0;
    else
        decodeFlacResult (reply);

    {
        // Notified under the lock: a waiting destructor cannot finish before this thread lets go.
        const std::lock_guard guard (streamLock);
        --runningRequests;
        requestEnded.notify_all();
    }

    return reply;
}

juce::String jobRequestHeaderLines (const juce::String& callerLines, const juce::String& url,
                                    bool flacResults, const juce::String& deviceToken)
{
    auto lines = callerLines;

    if (flacResults && pathOf (url).endsWith ("/result"))
        lines << "Accept: audio/flac, application/octet-stream;q=0.5\r\n";

    if (deviceToken.isNotEmpty())
        lines << serviceHeader::processingDevice << ": " << deviceToken << "\r\n";

    return lines;
}

bool jobReplyHasExpectedShape (const juce::String& url, const juce::String& method, const JobHttpReply& reply)
{
    const auto path = pathOf (url);

    if (! path.startsWith ("v1/jobs") || path.endsWith ("/result") || path.endsWith ("/cancel")
        || (reply.status != 200 && reply.status != 202))
        return true;

    const auto body = reply.json();

    if (path == "v1/jobs" && method == "GET")
        return body["jobs"].isArray();

    const auto job = body["job"];
    return job.getDynamicObject() != nullptr && job["state"].toString().isNotEmpty();
}

JobRequestFunction makeJobRequestFunction (JobHttpClient& client, bool flacResults,
                                           std::function<juce::String()> deviceToken,
                                           std::function<void (bool reachable)> noteReachability)
{
    return [&client, flacResults, deviceToken = std::move (deviceToken), noteReachability = std::move (noteReachability)]
           (const JobTarget& target, const juce::String& method, const juce::String& headerLines, int timeoutMs)
    {
        const auto token = deviceToken != nullptr ? deviceToken() : juce::String();
        auto reply = client.perform (target, method, jobRequestHeaderLines (headerLines, target.url, flacResults, token), timeoutMs);

        if (! jobReplyHasExpectedShape (target.url, method, reply))
            reply.status = 0;

        if (noteReachability != nullptr)
            noteReachability (serviceReachableAfterReply (reply.status, refusalCode (reply)));

        return reply;
    };
}
} // namespace teqo
