#include "cloud/WorkspaceHistoryDownloads.h"

#include "cloud/AsyncJobClient.h"
#include "cloud/ResultWav.h"
#include "service/ServiceConfig.h"
#include "utilities/AtomicFile.h"
#include "utilities/NamedProcessLock.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <limits>
#include <string>

namespace teqo
{
namespace
{
constexpr int lookupTimeoutMs = 15000;
constexpr int resultTimeoutMs = 30000;
constexpr double lockWaitMs = 1000.0;
constexpr int lockPollMs = 20;
constexpr std::int64_t longestRetrySeconds = 86400;

std::int64_t nowMs()
{
    return juce::Time::currentTimeMillis();
}

bool isTrue (const juce::var& value)
{
    return value.isBool() && (bool) value;
}

// The pool job or thread that runs this is being shut down.
bool threadAskedToExit()
{
    if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob(); job != nullptr && job->shouldExit())
        return true;

    return juce::Thread::currentThreadShouldExit();
}

juce::String sha256Hex (const juce::String& text)
{
    return juce::SHA256 (text.toUTF8()).toHexString();
}

// The value of the last Retry-After header as whole seconds: a signed decimal integer after
// any white space, read up to the first other character; 0 without digits. Repeated headers
// arrive joined by ", ". Works on the bytes, so no malformed text is walked as characters.
std::int64_t lastRetryAfterSeconds (const juce::String& joinedValues)
{
    const auto text = joinedValues.toStdString();
    const auto last = text.rfind (", ");
    std::size_t p = last == std::string::npos ? 0 : last + 2;

    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;

    const bool negative = p < text.size() && text[p] == '-';

    if (p < text.size() && (text[p] == '-' || text[p] == '+'))
        ++p;

    std::int64_t value = 0;

    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        value = std::min ((std::int64_t) std::numeric_limits<std::int32_t>::max(), value * 10 + (text[p] - '0'));

    return negative ? -value : value;
}
} // namespace

void WorkspaceHistoryDownloads::reset (const juce::String& userId, const juce::String& accessToken)
{
    if (userId == account && accessToken == token)
        return;

    cancelled->store (true);
    cancelled = std::make_shared<std::atomic<bool>> (false);
    account = userId;
    token = accessToken;
    ++generation;
    entries.clear();
}

int WorkspaceHistoryDownloads::busyCount() const
{
    int busy = 0;

    for (const auto& [id, entry] : entries)
        busy += entry.busy ? 1 : 0;

    return busy;
}

void WorkspaceHistoryDownloads::addResultKeys (juce::var& job, bool resultOnDisk, bool serviceAvailable, std::int64_t now) const
{
    auto* object = job.getDynamicObject();

    if (object == nullptr)
        return;

    object->setProperty ("resultAvailable", resultOnDisk);
    const auto id = job["id"].toString();

    if (! AsyncJobClient::validId (id) || job["state"].toString() != "succeeded" || isTrue (job["preview"]))
        return;

    const Entry none;
    const auto found = entries.find (id);
    const auto& entry = found != entries.end() ? found->second : none;
    const auto refused = entry.status == 401 || entry.status == 403 || entry.status == 404 || entry.status == 410;
    const auto downloadable = available (job, now) && ! refused;

    juce::DynamicObject::Ptr cloud (new juce::DynamicObject());
    cloud->setProperty ("available", downloadable);
    cloud->setProperty ("busy", entry.busy);
    cloud->setProperty ("canDownload", downloadable && ! entry.busy && serviceAvailable && entry.retryAt <= now);
    cloud->setProperty ("message", entry.message);
    cloud->setProperty ("expiresAt", job["result_expires_at"]);
    object->setProperty ("cloudResult", juce::var (cloud.get()));
}

bool WorkspaceHistoryDownloads::available (const juce::var& job, std::int64_t now)
{
    const auto expires = job["result_expires_at"];

    return AsyncJobClient::validId (job["id"].toString()) && job["state"].toString() == "succeeded"
        && ! isTrue (job["preview"]) && isTrue (job["recovery"]["enabled"]) && expires.isString()
        && expires.toString().isNotEmpty()
        && juce::Time::fromISO8601 (expires.toString()).toMilliseconds() > now;
}

bool WorkspaceHistoryDownloads::lookupKeepsResult (const JobHttpReply& reply, const juce::String& jobId, std::int64_t now)
{
    const auto job = reply.json()["job"];
    return job["id"].toString() == jobId && available (job, now);
}

juce::File WorkspaceHistoryDownloads::file (const juce::File& root, const juce::String& accountKey, const juce::String& jobId)
{
    if (accountKey.isEmpty() || ! AsyncJobClient::validId (jobId))
        return {};

    return root.getChildFile (sha256Hex (accountKey)).getChildFile ("TEQO " + jobId.toLowerCase() + ".wav");
}

juce::File WorkspaceHistoryDownloads::defaultRoot()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo").getChildFile ("Cloud clips");
}

juce::String WorkspaceHistoryDownloads::lockName (const juce::File& target)
{
    return "teqo-history-" + sha256Hex (target.getFullPathName());
}

JobHttpReply WorkspaceHistoryDownloads::request (const juce::URL& url, const juce::String& method,
                                                 const juce::String& headers, int timeoutMs)
{
    const auto cap = url.toString (false).endsWith ("/result") ? maxResultBytes : maxLookupBytes;
    const auto outgoing = ServiceRequest::to (method, url.toString (true))
                              .withHeaderLines (headers)
                              .withConnectTimeout (timeoutMs)
                              .withMaxBody ((std::size_t) cap)
                              .withCancel (threadAskedToExit);

    ServiceFailure failure = ServiceFailure::none;
    auto reply = ServiceTransport::send (outgoing, failure);

    if (failure == ServiceFailure::bodyTooLarge)
        reply.status = 422;

    if (threadAskedToExit())
        reply.status = 0;

    if (reply.status != 200)
        reply.body.reset();

    return reply;
}

bool WorkspaceHistoryDownloads::save (const juce::MemoryBlock& bytes, const juce::File& target)
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;

    if (! decodeRecoveredResult (bytes, audio, rate, maxResultBytes) || target == juce::File())
        return false;

    return writeFileAtomically (target, bytes).wasOk();
}

std::int64_t WorkspaceHistoryDownloads::retryTime (const JobHttpReply& reply, std::int64_t now)
{
    if (reply.status != 429 && reply.status < 500)
        return 0;

    std::int64_t seconds = reply.status == 429 ? 60 : 5;
    const auto& names = reply.headers.getAllKeys();

    for (int i = 0; i < names.size(); ++i)
    {
        if (! names[i].equalsIgnoreCase ("Retry-After"))
            continue;

        seconds = juce::jlimit ((std::int64_t) 1, longestRetrySeconds, lastRetryAfterSeconds (reply.headers.getAllValues()[i]));
    }

    return now + seconds * 1000;
}

juce::String WorkspaceHistoryDownloads::failureMessage (int status)
{
    switch (status)
    {
        case 0:   return "Could not connect. Reconnect and try downloading again.";
        case 401: return "Sign in again to download this result.";
        case 403:
        case 404:
        case 410: return "This result is no longer available in cloud storage.";
        case 429: return "Download limit reached. Try again later.";
        default:  return "Could not download this result. Try again.";
    }
}

std::optional<WorkspaceHistoryDownloads::Outcome> WorkspaceHistoryDownloads::download (const Work& work)
{
    const auto stopRequested = [&work] { return work.cancelled->load() || threadAskedToExit(); };

    Outcome outcome;
    outcome.generation = work.generation;
    outcome.token = work.token;
    outcome.jobId = work.jobId;
    outcome.automatic = work.automatic;

    {
        // Another window or process writing the same file has it for at most a moment.
        const auto name = lockName (work.target);
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + lockWaitMs;
        std::optional<ScopedNamedProcessLock> lock;

        while (! threadAskedToExit())
        {
            lock.emplace (name, 0);

            if (lock->isLocked())
                break;

            lock.reset();
            const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

            if (remaining <= 0.0)
                break;

            juce::Thread::sleep (juce::jmin (lockPollMs, (int) (remaining + 1.0)));
        }

        if (! lock.has_value())
        {
            outcome.message = "This result is downloading in another TEQO window. Try again shortly.";
        }
        else if (stopRequested())
        {
        }
        else if (work.target.existsAsFile())
        {
            outcome.status = 200;
        }
        else
        {
            outcome.attempted = true;
            JobHttpReply reply;

            if (AsyncJobClient::validId (work.jobId) && work.token.isNotEmpty() && ! stopRequested())
            {
                const auto headers = "Authorization: Bearer " + work.token + "\r\n";
                const auto jobUrl = serviceApiUrl ("/v1/jobs/" + work.jobId);
                reply = work.http (juce::URL (jobUrl), "GET", headers, lookupTimeoutMs);

                if (reply.status == 200 && ! stopRequested())
                {
                    if (lookupKeepsResult (reply, work.jobId, nowMs()))
                    {
                        reply = work.http (juce::URL (jobUrl + "/result"), "GET", headers, resultTimeoutMs);
                    }
                    else
                    {
                        reply.status = 410;
                        reply.body.reset();
                    }
                }
            }

            outcome.status = reply.status;

            if (reply.status == 200 && ! stopRequested())
            {
                if (! save (reply.body, work.target))
                {
                    outcome.status = 422;
                    outcome.message = "Could not save a valid WAV. Check your disk space and try again.";
                }
                else
                {
                    outcome.saved = ! threadAskedToExit();
                }
            }

            outcome.retryAt = retryTime (reply, nowMs());
        }
    }

    if (stopRequested())
        return std::nullopt;

    if (outcome.status != 200 && outcome.message.isEmpty())
        outcome.message = failureMessage (outcome.status);

    return outcome;
}
} // namespace teqo
