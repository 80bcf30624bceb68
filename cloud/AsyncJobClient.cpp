#include "cloud/AsyncJobClient.h"

#include "account/ServiceErrors.h"
#include "service/ServiceConfig.h"
#include "workspace/RecipeValues.h"

namespace teqo
{
namespace
{
constexpr int createTimeoutMs = 30000;
constexpr int legacyTimeoutMs = 120000;
constexpr int pollTimeoutMs = 15000;
constexpr int resultTimeoutMs = 30000;
constexpr int followRetryMs = 2000;
constexpr int plainPollPauseMs = 1000;
constexpr int maxCreateStep = 13;
constexpr int maxRetryAfterMs = 60000;

bool jobInterfaceMissing (int status)
{
    return status == 404 || status == 405 || status == 501;
}

bool isGone (int status)
{
    return status == 404 || status == 410;
}

bool isResultAudio (const JobHttpReply& reply)
{
    return reply.headers.getValue ("Content-Type", {}).containsIgnoreCase ("application/octet-stream");
}

JobHandle cleared (const JobHandle& handle)
{
    return JobHandle { {}, {}, handle.fingerprint };
}

juce::var jobOf (const JobHttpReply& reply)
{
    const auto job = reply.json()["job"];
    return job.getDynamicObject() != nullptr ? job : juce::var();
}

// The job object the client makes for a job the service no longer knows.
juce::var unavailableJob (const juce::String& jobId)
{
    auto* job = new juce::DynamicObject();
    job->setProperty ("id", jobId);
    job->setProperty ("state", "failed");
    job->setProperty ("error_code", "processing_failed");
    job->setProperty ("unavailable", true);
    return juce::var (job);
}

// The pause before retrying: the schedule's, or longer when the service asked for it with
// Retry-After in whole seconds (bounded, so a server cannot park the job for hours).
int retryPause (const JobHttpReply& reply, int scheduledMs)
{
    const auto retryAfter = reply.headers.getValue ("Retry-After", {}).trim();

    if (retryAfter.isEmpty() || ! retryAfter.containsOnly ("0123456789") || retryAfter.length() > 6)
        return scheduledMs;

    return juce::jmax (scheduledMs, juce::jmin (retryAfter.getIntValue() * 1000, maxRetryAfterMs));
}

JobHttpReply endedJobReply (const juce::var& job, bool cancelled)
{
    const auto fallback = cancelled ? jobClientText::jobCancelled : jobClientText::processingFailed;
    auto code = job["error_code"].toString();

    if (code.isEmpty())
        code = cancelled ? "cancelled" : "processing_failed";

    return AsyncJobClient::error (publicErrorMessage (job, fallback), code);
}
} // namespace

bool isTransientJobStatus (int status)
{
    return status == 0 || status == 408 || status == 429 || status >= 500;
}

juce::String publicJobErrorCode (const juce::String& code)
{
    for (const auto* known : { "harmony_failed", "harmony_timeout", "voice_conversion_failed", "voice_conversion_timeout",
                               "processing_failed", "processing_timeout", "cancelled" })
        if (code == known)
            return code;

    return "processing_failed";
}

bool AsyncJobClient::validId (const juce::String& id)
{
    return isServiceUuid (id);
}

bool AsyncJobClient::findable (const juce::String& jobId, const juce::String& requestId)
{
    constexpr int maxRequestIdLength = 128;
    const auto requestIdLength = recipe::characterCount (requestId);
    return validId (jobId) || (jobId.isEmpty() && requestIdLength >= 1 && requestIdLength <= maxRequestIdLength);
}

JobHttpReply AsyncJobClient::error (const juce::String& message, const juce::String& code)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("status", "error");
    body->setProperty ("message", publicMessage (message, jobClientText::processingFailed));

    if (code.isNotEmpty())
        body->setProperty ("code", publicJobErrorCode (code));

    JobHttpReply reply;
    reply.status = 500;
    reply.headers.set ("Content-Type", "application/json");

    const auto text = juce::JSON::toString (juce::var (body), true);
    reply.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return reply;
}

bool AsyncJobClient::admissionRefused (const JobHttpReply& reply)
{
    if (reply.status != 429)
        return false;

    const auto code = reply.json()["code"].toString();
    return code == "device_queue_full" || code == "too_many_jobs";
}

JobHttpReply AsyncJobClient::run (const JobTarget& create, const JobTarget& legacy, const juce::String& accessToken, JobHandle handle) const
{
    jassert (request && setPhase && isAbandoned && cancelRequested && wait && onHandle);

    if (handle.jobId.isNotEmpty() && ! validId (handle.jobId))
        return error (jobClientText::savedJobUnavailable, {});

    if (handle.requestId.isEmpty())
        handle.requestId = juce::Uuid().toString();

    onHandle (handle);

    const auto authorisation = "Authorization: Bearer " + accessToken + "\r\n";

    // A transient failure pauses with the cancel phase while the user's cancel stands.
    const auto pauseAfterFailure = [this] (int milliseconds)
    {
        setPhase (cancelRequested() ? cloudJobPhase::cancelling : cloudJobPhase::retrying);
        wait (milliseconds);
    };

    if (handle.jobId.isEmpty())
    {
        setPhase (cloudJobPhase::creating);
        JobHttpReply reply;
        auto step = 0;
        auto sent = false;

        const auto cancelled = [this]
        {
            onHandle (JobHandle {});
            return error (jobClientText::jobCancelled, "cancelled");
        };

        for (;;)
        {
            if (isAbandoned())
                break;

            // Cancel ends a creation that was never sent. Once one was, the service may hold a
            // job under this key that nobody would follow: the key, request id and fingerprint
            // stay, the creation is repeated under the same key until the job's id is known,
            // and the job is then cancelled below.
            if (cancelRequested() && ! sent)
                return cancelled();

            reply = request (create, "POST", "Idempotency-Key: " + handle.requestId + "\r\n", createTimeoutMs);
            sent = true;

            if (jobInterfaceMissing (reply.status))
            {
                // Without the job interface no job was made under the key.
                if (cancelRequested())
                    return cancelled();

                onHandle (JobHandle {});

                if (asyncOnly)
                    return error (jobClientText::modeUnavailable, {});

                setPhase (cloudJobPhase::legacy);
                return request (legacy, "POST", {}, legacyTimeoutMs);
            }

            if (admissionRefused (reply))
                break;

            if (isTransientJobStatus (reply.status) || (reply.status == 202 && ! jobOf (reply).isObject()))
            {
                pauseAfterFailure (retryPause (reply, step * 1000 + 1000));
                step = juce::jmin (step, maxCreateStep) + 1;
                continue;
            }

            break;
        }

        if (isAbandoned())
            return {};

        // Any other final answer means the service made no job under the key.
        if (reply.status != 202)
        {
            if (cancelRequested())
                return cancelled();

            onHandle (JobHandle {});
            return reply;
        }

        const auto job = jobOf (reply);
        handle.jobId = job["id"].toString();

        if (! validId (handle.jobId))
            return error (jobClientText::startFailed, {});

        onHandle (handle);

        if (onJob)
            onJob (job);
    }

    const JobTarget base { serviceApiUrl ("/v1/jobs/" + handle.jobId), {} };
    const JobTarget result { base.url + "/result", {} };
    const JobTarget cancel { base.url + "/cancel", {} };
    juce::int64 lastRevision = -1;
    auto longPollWorks = true;
    auto cancelSent = false;
    auto refusedResults = 0;

    for (;;)
    {
        if (isAbandoned())
            return {};

        if (cancelRequested() && ! cancelSent)
        {
            setPhase (cloudJobPhase::cancelling);
            auto reply = request (cancel, "POST", authorisation, pollTimeoutMs);

            if (reply.status == 200)
                cancelSent = true;
            else if (! isTransientJobStatus (reply.status))
                return reply;
        }

        const auto longPoll = lastRevision >= 1 && longPollWorks && ! cancelRequested();
        const JobTarget poll { longPoll ? base.url + "/wait?after=" + juce::String (lastRevision) : base.url, {} };
        auto reply = request (poll, "GET", authorisation, pollTimeoutMs);

        if (longPoll && jobInterfaceMissing (reply.status))
        {
            longPollWorks = false;
            reply = request (base, "GET", authorisation, pollTimeoutMs);
        }

        const auto job = reply.status == 200 ? jobOf (reply) : juce::var();
        const auto state = job["state"].toString();

        if (isTransientJobStatus (reply.status) || (reply.status == 200 && state.isEmpty()))
        {
            pauseAfterFailure (retryPause (reply, followRetryMs));
            continue;
        }

        if (isGone (reply.status))
        {
            if (onJob)
                onJob (unavailableJob (handle.jobId));

            onHandle (handle = cleared (handle));
            return reply;
        }

        if (reply.status != 200)
            return reply;

        if (onJob)
            onJob (job);

        if (const auto revision = job["revision"]; (revision.isInt() || revision.isInt64()) && (juce::int64) revision >= lastRevision)
            lastRevision = (juce::int64) revision;

        if (state == "succeeded")
        {
            setPhase (cloudJobPhase::downloading);
            auto download = request (result, "GET", authorisation, resultTimeoutMs);

            // A result that is no audio (a FLAC result whose samples failed its checksum stays
            // FLAC) or that the caller refuses is fetched again, a bounded number of times.
            if (download.status == 200 && (! isResultAudio (download) || (validateResult && ! validateResult (download))))
            {
                // The job stays saved: its result may be recovered or fetched again later.
                if (++refusedResults > maxRefusedResults)
                    return error (jobClientText::processingFailed, "processing_failed");

                download.status = 0;
            }

            if (isTransientJobStatus (download.status))
            {
                pauseAfterFailure (retryPause (download, followRetryMs));
                continue;
            }

            if (download.status == 200 || isGone (download.status))
                onHandle (handle = cleared (handle));

            return download;
        }

        if (state == "failed" || state == "cancelled")
        {
            onHandle (handle = cleared (handle));
            return endedJobReply (job, state == "cancelled");
        }

        if (state != "queued" && state != "running")
            return error (jobClientText::checkFailed, {});

        if (cancelRequested())
            setPhase (cloudJobPhase::cancelling);
        else if (state == "queued")
            setPhase (cloudJobPhase::queued);
        else
            setPhase (job["stage"].toString() == "harmony" ? cloudJobPhase::harmony : cloudJobPhase::running);

        if (lastRevision < 1 || ! longPollWorks || cancelRequested())
            wait (plainPollPauseMs);
    }
}
} // namespace teqo
