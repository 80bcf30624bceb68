#include "cloud/UploadThread.h"

#include "account/ServiceErrors.h"
#include "cloud/JobAccessChecks.h"
#include "cloud/JobUpload.h"
#include "cloud/ProcessingDevice.h"
#include "cloud/ResultWav.h"
#include "service/ServiceConfig.h"
#include "utilities/BoundedParsing.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace teqo
{
namespace
{
constexpr int lookupPageSize = 100;
constexpr int lookupMaxPages = 100;
constexpr int lookupMaxCursor = 2048;
constexpr int lookupMaxRequestId = 128;
constexpr int lookupTimeoutMs = 15000;
constexpr int lookupRetryMs = 2000;
constexpr juce::int64 maxResultFloatBytes = 268435456;

bool isAudioReply (const JobHttpReply& reply)
{
    return reply.status == 200 && reply.headers.getValue ("Content-Type", {}).containsIgnoreCase ("application/octet-stream");
}

juce::var deepCopy (const juce::var& value)
{
    return parseJson (juce::JSON::toString (value));
}

// Job settings kept in records never hold the account's secrets.
juce::var withoutSecrets (juce::var settings)
{
    if (auto* object = settings.getDynamicObject())
        for (const auto* secret : { "access_token", "dirovi_zoda", "_dirovi_zoda_device_token" })
            object->removeProperty (secret);

    return settings;
}
} // namespace

ProcessButtonState processButtonFor (int phase)
{
    switch (phase)
    {
        case cloudJobPhase::cancelling:
            return { "Cancelling...", false };
        case cloudJobPhase::creating:
        case cloudJobPhase::downloading:
        case cloudJobPhase::queued:
        case cloudJobPhase::harmony:
        case cloudJobPhase::running:
        case cloudJobPhase::retrying:
            return { "Cancel job", true };
        default:
            return { "Processing...", false };
    }
}

bool isAcceptableResultWav (const juce::MemoryBlock& body)
{
    const auto* bytes = static_cast<const char*> (body.getData());

    if (body.getSize() <= 43 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return false;

    if ((juce::uint64) juce::ByteOrder::littleEndianInt (bytes + 4) + 8 > body.getSize() || ! chunksLieWithin (body))
        return false;

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (body.getData(), body.getSize(), false), true));

    if (reader == nullptr || reader->sampleRate <= 0 || reader->lengthInSamples <= 0
        || reader->numChannels < 1 || reader->numChannels > 8)
        return false;

    return reader->lengthInSamples <= maxResultFloatBytes / (juce::int64) (reader->numChannels * 4);
}

UploadThread::UploadThread (Kind kind, std::shared_ptr<UploadThreadProcessor> owner)
    : juce::Thread (kind == Kind::newJob ? "UploadThread" : kind == Kind::resume ? "Restore processing job" : "Recover processed file"),
      processor (std::move (owner)),
      resuming (kind != Kind::newJob),
      recovering (kind == Kind::recovery)
{
    jassert (processor != nullptr);
    generation = recovering ? processor->jobGeneration() : processor->nextJobGeneration();
}

std::unique_ptr<UploadThread> UploadThread::newJob (std::shared_ptr<UploadThreadProcessor> processor, const juce::String& sourceName,
                                                    const juce::MemoryBlock& wav, const juce::String& settingsJson)
{
    std::unique_ptr<UploadThread> thread (new UploadThread (Kind::newJob, std::move (processor)));
    thread->sourceName = sourceName;
    thread->audio = wav;
    thread->settingsJson = settingsJson;
    return thread;
}

std::unique_ptr<UploadThread> UploadThread::resume (std::shared_ptr<UploadThreadProcessor> processor, const JobHandle& savedJob,
                                                    const juce::var& settings, const juce::String& accessToken)
{
    std::unique_ptr<UploadThread> thread (new UploadThread (Kind::resume, std::move (processor)));
    thread->savedJob = savedJob;
    thread->settingsJson = juce::JSON::toString (withoutSecrets (deepCopy (settings)));
    thread->accessToken = accessToken;
    return thread;
}

std::unique_ptr<UploadThread> UploadThread::recovery (std::shared_ptr<UploadThreadProcessor> processor, RecoveryBody body)
{
    std::unique_ptr<UploadThread> thread (new UploadThread (Kind::recovery, std::move (processor)));
    thread->recoveryBody = std::move (body);
    return thread;
}

UploadThread::~UploadThread()
{
    // Wakes every pause and cuts the open request, so run() notices at once.
    signalThreadShouldExit();
    notify();
    http.requestExit();
    stopThread (-1);
}

bool UploadThread::start()
{
    return startThread (recovering ? juce::Thread::Priority::background : juce::Thread::Priority::normal);
}

void UploadThread::post (std::function<void()> work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->hasStopMessageBeenSent())
        return;

    juce::MessageManager::callAsync ([owner = processor, expected = generation, work = std::move (work)]
    {
        if (owner->exists() && owner->jobGeneration() == expected)
            work();
    });
}

void UploadThread::run()
{
    if (recovering)
    {
        if (recoveryBody != nullptr)
            recoveryBody (*this);

        return;
    }

    if (! processor->exists())
        return;

    post ([owner = processor] { owner->jobStarted(); });

    if (resuming)
    {
        processor->setCloudJobPhase (cloudJobPhase::retrying);
    }
    else
    {
        processor->setJobStartTime (juce::Time::getMillisecondCounterHiRes() / 1000.0);
        processor->setCloudJobPhase (cloudJobPhase::creating);
    }

    const auto reply = requestJobAudio();

    if (threadShouldExit())
        return;

    handleReply (reply);
}

JobHttpReply UploadThread::requestJobAudio()
{
    if (! resuming)
        return requestNewJobAudio (NewJobRequest { audio, settingsJson }, *processor, *this);

    const auto saved = processor->savedJob();
    return requestResumedJobAudio (savedJob, accessToken, saved.has_value() && saved->flacTransport, *this);
}

void UploadThread::handleReply (const JobHttpReply& reply)
{
    if (! processor->exists())
    {
        if (isAudioReply (reply) && reply.body.getSize() > 0)
            processor->writeFallbackResult (reply.body);

        return;
    }

    if (isAudioReply (reply))
    {
        processor->setCloudJobPhase (cloudJobPhase::placing);
        processor->placeResult (reply, jobId, resuming);
        return;
    }

    // A job given up because the user signed out or changed account did not fail to connect.
    const auto message = reply.status != 0        ? publicErrorMessage (reply.json(), jobClientText::processingFailed)
                         : abandonedForAccount.load() ? juce::String()
                                                     : juce::String (uploadThreadText::couldNotConnect);

    post ([owner = processor, message] { owner->failJob (message); });
}

bool UploadThread::abandoned()
{
    if (! processor->exists() || threadShouldExit())
        return true;

    if (resuming && accessToken != processor->accessToken())
    {
        abandonedForAccount = true;
        return true;
    }

    return false;
}

JobRequestFunction UploadThread::requestFunction (bool flacTransport)
{
    return makeJobRequestFunction (http, flacTransport, [] { return processingDeviceToken(); },
                                   [owner = processor] (bool reachable) { owner->noteServiceConnection (reachable); });
}

AsyncJobClient UploadThread::makeClient (const juce::String& token, bool flacTransport, bool asyncOnly, bool& noticeShown)
{
    AsyncJobClient client;
    client.request = requestFunction (flacTransport);

    client.setPhase = [this] (int phase)
    {
        processor->setCloudJobPhase (phase);
        post ([owner = processor, button = processButtonFor (phase)] { owner->showProcessButton (button.caption, button.enabled); });
    };

    client.isAbandoned = [this] { return abandoned(); };
    client.cancelRequested = [this] { return processor->cancelRequested(); };
    client.wait = [this] (int milliseconds) { wait (milliseconds); };

    client.onHandle = [this] (const JobHandle& handle)
    {
        // An accepted result keeps the saved job until the processed file has been written.
        if (handle.jobId.isEmpty() && jobId.isNotEmpty() && resultAccepted)
            return;

        processor->storeSavedJobHandle (handle);
    };

    client.onJob = [this, token, &noticeShown] (const juce::var& job) { onJob (job, token, noticeShown); };

    client.validateResult = [this] (const JobHttpReply& reply)
    {
        resultAccepted = isAcceptableResultWav (reply.body);

        if (! resultAccepted)
            processor->noteServiceConnection (false);

        return resultAccepted;
    };

    client.asyncOnly = asyncOnly;
    return client;
}

void UploadThread::onJob (const juce::var& job, const juce::String& token, bool& noticeShown)
{
    const auto recovery = job["recovery"];

    if (! noticeShown && recovery["enabled"].isBool())
    {
        noticeShown = true;
        const auto quotaFull = recovery["reason"].toString() == "quota_full";

        post ([owner = processor, token, quotaFull]
        {
            if (owner->accessToken() != token || ! owner->hasEditor())
                return;

            if (quotaFull)
                owner->setRecoveryStorageNotice (uploadThreadText::storageFull);
            else if (owner->recoveryStorageNotice().startsWith ("Recovery storage is "))
                owner->setRecoveryStorageNotice ({});
        });
    }

    if (job["state"].toString() == "succeeded")
        jobId = job["id"].toString();

    if (! processor->exists())
        return;

    auto record = deepCopy (job);

    if (job["unavailable"].isBool() && (bool) job["unavailable"])
    {
        const auto savedJobs = processor->savedWorkspaceJobs();

        if (const auto* saved = savedJobs.getArray())
        {
            for (const auto& entry : *saved)
            {
                if (entry["id"].toString() == job["id"].toString())
                {
                    record = deepCopy (entry);
                    record.getDynamicObject()->setProperty ("state", "failed");
                    record.getDynamicObject()->setProperty ("error_code", "processing_failed");
                    break;
                }
            }
        }
    }

    if (auto* object = record.getDynamicObject())
    {
        if (const auto settings = record["settings"].isObject() ? record["settings"] : processor->savedJobSettings(); settings.isObject())
            object->setProperty ("settings", withoutSecrets (deepCopy (settings)));

        processor->rememberJob (record);
    }
}

JobHttpReply UploadThread::runJobClient (const JobHandle& handle, const juce::String& token, bool flacTransport,
                                         const JobTarget& create, const JobTarget& legacy, bool asyncOnly)
{
    auto noticeShown = false;
    const auto client = makeClient (token, flacTransport, asyncOnly, noticeShown);

    if (! resuming)
        return client.run (create, legacy, token, handle);

    if (handle.jobId.isEmpty() && handle.requestId.isNotEmpty() && handle.requestId.length() <= lookupMaxRequestId)
        return lookUpSavedJob (client, token, handle);

    if (AsyncJobClient::validId (handle.jobId))
        return client.run ({}, {}, token, handle);

    return AsyncJobClient::error (jobClientText::savedJobUnavailable, {});
}

JobHttpReply lookUpSavedJob (const AsyncJobClient& client, const juce::String& token, JobHandle handle)
{
    juce::String cursor;

    for (auto pages = 0; pages < lookupMaxPages;)
    {
        if (client.isAbandoned())
            return {};

        auto url = juce::URL (serviceApiUrl ("/v1/jobs")).withParameter ("limit", juce::String (lookupPageSize));

        if (cursor.isNotEmpty())
            url = url.withParameter ("before", cursor);

        client.setPhase (client.cancelRequested() ? cloudJobPhase::cancelling : cloudJobPhase::retrying);
        const auto reply = client.request ({ url.toString (true), {} }, "GET", "Authorization: Bearer " + token + "\r\n", lookupTimeoutMs);

        if (isTransientJobStatus (reply.status))
        {
            client.wait (lookupRetryMs);
            continue;
        }

        if (reply.status != 200)
            return reply;

        const auto body = reply.json();
        const auto* jobs = body["jobs"].getArray();

        if (jobs == nullptr || jobs->size() > lookupPageSize)
            return AsyncJobClient::error (uploadThreadText::lookupFailed, {});

        for (const auto& job : *jobs)
        {
            if (job["client_context"]["request_id"].toString() != handle.requestId)
                continue;

            handle.jobId = job["id"].toString();

            if (! AsyncJobClient::validId (handle.jobId))
                return AsyncJobClient::error (jobClientText::savedJobUnavailable, {});

            client.onHandle (handle);
            return client.run ({}, {}, token, handle);
        }

        const auto next = body["next_cursor"].toString();

        if (next.isEmpty())
        {
            client.onHandle (JobHandle {});
            return AsyncJobClient::error (uploadThreadText::noConfirmedJob, {});
        }

        if (next.length() > lookupMaxCursor || next == cursor)
            return AsyncJobClient::error (uploadThreadText::lookupFailed, {});

        cursor = next;
        ++pages;
    }

    return client.isAbandoned() ? JobHttpReply {} : AsyncJobClient::error (uploadThreadText::lookupFailed, {});
}

bool UploadThread::negotiateFlacTransport (const juce::String&)
{
    return teqo::negotiateFlacTransport (http);
}

bool UploadThread::encodeFlac (const juce::MemoryBlock& wav, juce::MemoryBlock& flac)
{
    return encodeUploadFlac (wav, flac);
}

std::vector<ServiceFormPart> UploadThread::uploadForm (const juce::MemoryBlock& data, bool flac, const juce::String& metadataText)
{
    JobUploadAudio upload;
    upload.sourceName = sourceName;
    upload.flacTransport = flac;
    (flac ? upload.flac : upload.wav) = data;
    return jobUploadForm ({}, metadataText, ! flac, upload).form;
}

JobHttpReply UploadThread::errorReply (const juce::String& message)
{
    return AsyncJobClient::error (message, {});
}

JobRequestFunction UploadThread::checkRequests()
{
    return requestFunction (false);
}
} // namespace teqo
