#include "cloud/ResultRecovery.h"

#include "cloud/AsyncJobClient.h"
#include "cloud/ResultWav.h"
#include "cloud/ServiceConfig.h"
#include "cloud/UploadThread.h"
#include "processor/ClipResultFitting.h"
#include "processor/ProcessedFileRecovery.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <openssl/evp.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace teqo
{
namespace
{
constexpr int slotPollMilliseconds = 250;
constexpr int jobTimeoutMs = 15000;
constexpr int resultTimeoutMs = 30000;
constexpr int maxAttempts = 3;
constexpr int defaultRetrySeconds = 5;
constexpr int longestRetrySeconds = 3600;
constexpr int maxExpectedClipIdLength = 128;
constexpr int hashPieceBytes = 1 << 16;

// The lower-case hexadecimal SHA-256 of a regular file, read in pieces; nothing when the file
// cannot be read or cancelled() holds before the end.
std::optional<juce::String> regularFileHash (const juce::File& file, const std::function<bool()>& cancelled)
{
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return std::nullopt;

    const std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);

    if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;

    juce::HeapBlock<char> piece (hashPieceBytes);

    for (;;)
    {
        if (cancelled && cancelled())
            return std::nullopt;

        const auto read = input.read (piece.get(), hashPieceBytes);

        if (read < 0)
            return std::nullopt;

        if (read == 0)
            break;

        if (EVP_DigestUpdate (context.get(), piece.get(), (size_t) read) != 1)
            return std::nullopt;
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;

    if (EVP_DigestFinal_ex (context.get(), digest, &length) != 1)
        return std::nullopt;

    return juce::String::toHexString (digest, (int) length, 0).toLowerCase();
}

// "Retry-After" in whole seconds, clamped to 1...86400; five seconds without one.
int retryAfterSeconds (const JobHttpReply& reply)
{
    const auto header = reply.headers.getValue ("Retry-After", {});

    if (header.isEmpty())
        return defaultRetrySeconds;

    return (int) juce::jlimit ((juce::int64) 1, (juce::int64) 86400, header.trim().getLargeIntValue());
}

// Writes the audio as a 32-bit float WAV without metadata; true when every sample went in and
// the file holds more than a header.
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    }

    return file.getSize() > 44;
}

juce::String newRecoveredFileName()
{
    return "Recovered-" + juce::Uuid().toDashedString().removeCharacters ("-").toLowerCase() + ".wav";
}
} // namespace

//==============================================================================
RecoveredProcessedFile::~RecoveredProcessedFile()
{
    if (! keepFile.load() && file != juce::File())
        file.deleteFile();
}

//==============================================================================
std::atomic<int> RecoveryDownloadSlot::count { 0 };

bool RecoveryDownloadSlot::tryTake() noexcept
{
    auto current = count.load();

    while (current < limit)
        if (count.compare_exchange_weak (current, current + 1))
            return true;

    return false;
}

void RecoveryDownloadSlot::release() noexcept
{
    count.fetch_sub (1);
}

//==============================================================================
bool sameRecoverySource (const juce::AudioBuffer<float>& source, int samples, const ProcessedResultRecoveryRequest& request)
{
    if (samples < 0 || samples != request.sourceSamples || source.getNumChannels() != request.sourceAudio.getNumChannels()
        || source.getNumSamples() < samples)
        return false;

    if (source.getNumChannels() == 0 || samples == 0)
        return true;

    if (request.sourceAudio.getNumSamples() < samples)
        return false;

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        if (std::memcmp (source.getReadPointer (channel), request.sourceAudio.getReadPointer (channel), (size_t) samples * sizeof (float)) != 0)
            return false;

    return true;
}

bool recoverySourceUnchanged (const juce::var& record, const std::function<bool()>& cancelled)
{
    const auto expected = record["sourceHash"].toString();
    const auto path = record["sourcePath"].toString();

    if (expected.isEmpty() || ! juce::File::isAbsolutePath (path))
        return true;

    const juce::File file (path);

    if (! file.exists() || file.isDirectory())
        return true;

    // Whatever stands there now that is no plain file (a pipe, a device) is not the source.
    std::error_code error;

    if (! std::filesystem::is_regular_file (std::filesystem::path (path.toStdString()), error))
        return false;

    const auto hash = regularFileHash (file, cancelled);
    return hash.has_value() && *hash == expected.toLowerCase();
}

JobHttpReply fetchSavedResult (const juce::var& record, const juce::String& accessToken, const RecoveryExchange& exchange,
                               const std::function<bool()>& cancelled, const juce::String& expectedClipId)
{
    if (! record.isObject() || accessToken.isEmpty() || cancelled() || expectedClipId.length() > maxExpectedClipIdLength
        || expectedClipId.containsAnyOf ("\r\n"))
        return {};

    const auto jobId = record["jobId"].toString();
    const auto url = serviceApiUrl ("/v1/jobs/" + jobId);
    const auto headers = "Authorization: Bearer " + accessToken + "\r\n";
    const auto reply = exchange (url, "GET", headers, jobTimeoutMs);

    if (reply.status != 200 || cancelled())
        return reply;

    const auto job = reply.json()["job"];
    const auto context = job["client_context"];

    auto clipId = expectedClipId;

    if (clipId.isEmpty())
        clipId = record.getDynamicObject()->hasProperty ("jobClipId") ? record["jobClipId"].toString() : record["clipId"].toString();

    const auto differs = [&] (const char* recordKey, const char* contextKey)
    {
        const auto saved = record[recordKey].toString();
        return saved.isNotEmpty() && saved != context[contextKey].toString();
    };

    if (job["id"].toString() != jobId || job["state"].toString() != "succeeded" || context["clip_id"].toString() != clipId
        || differs ("sourceRevision", "source_revision") || differs ("settingsRevision", "settings_revision"))
    {
        auto mismatch = AsyncJobClient::error (recoveryText::mismatch, "recovery_mismatch");
        mismatch.status = 422;
        return mismatch;
    }

    if (cancelled())
        return {};

    return exchange (url + "/result", "GET", headers, resultTimeoutMs);
}

//==============================================================================
void recoverCompletedFile (juce::Thread& thread, ProcessedResultRecoveryRequest movedRequest, const RecoveryExchange& exchange,
                           const RecoveryCompletion& complete, RecoveryClock clock)
{
    if (! clock.nowMilliseconds)
        clock.nowMilliseconds = [] { return juce::Time::getMillisecondCounterHiRes(); };

    if (! clock.pause)
        clock.pause = [&thread] (int milliseconds) { thread.wait (milliseconds); };

    const auto request = std::make_shared<ProcessedResultRecoveryRequest> (std::move (movedRequest));
    const auto recovered = std::make_shared<RecoveredProcessedFile>();
    const auto exiting = [&thread] { return thread.threadShouldExit(); };

    // Waits for one of the process's download slots; false when asked to exit meanwhile.
    const auto takeSlot = [&]
    {
        while (! exiting())
        {
            if (RecoveryDownloadSlot::tryTake())
                return true;

            clock.pause (slotPollMilliseconds);
        }

        return false;
    };

    if (! takeSlot())
        return;

    auto holdsSlot = true;
    const auto finish = [&] (const juce::String& message)
    {
        if (! exiting())
            complete (request, recovered, message);

        if (holdsSlot)
            RecoveryDownloadSlot::release();
    };

    juce::String message = recoveryText::couldNotRecover;
    const auto record = savedResultRecovery (request->record);

    if (! recoverySourceUnchanged (record, exiting))
    {
        finish (message);
        return;
    }

    JobHttpReply reply;

    for (auto attempt = 1;; ++attempt)
    {
        reply = fetchSavedResult (savedResultRecovery (request->record), request->accessToken, exchange, exiting, {});

        if (! isTransientJobStatus (reply.status) || reply.status == 0)
            break;

        message = recoveryText::temporarilyLimited;
        const auto waitSeconds = retryAfterSeconds (reply);

        if (attempt == maxAttempts || waitSeconds > longestRetrySeconds)
            break;

        RecoveryDownloadSlot::release();
        holdsSlot = false;
        const auto until = clock.nowMilliseconds() + waitSeconds * 1000.0;

        for (auto now = clock.nowMilliseconds(); now < until && ! exiting(); now = clock.nowMilliseconds())
            clock.pause ((int) juce::jmin ((double) slotPollMilliseconds, std::ceil (until - now)));

        if (exiting() || ! takeSlot())
            return;

        holdsSlot = true;
    }

    const auto fail = [&]
    {
        recovered->audio.setSize (0, 0);
        finish (message);
    };

    if (exiting())
    {
        finish (message);
        return;
    }

    if (reply.status == 0)
    {
        recovered->serviceUnreachable = true;
        message = recoveryText::connectToRecover;
        return fail();
    }

    if (reply.status == 404 || reply.status == 410)
    {
        message = recoveryText::noLongerAvailable;
        return fail();
    }

    if (reply.status != 200)
        return fail();

    juce::AudioBuffer<float> decoded;
    double decodedRate = 0.0;

    if (! isAcceptableResultWav (reply.body) || ! decodeResultWav (reply.body, decoded, decodedRate))
        return fail();

    reply.body.reset();
    const auto hostMode = request->hasHostOriginalAudio;
    const auto& source = hostMode ? request->hostOriginalAudio : request->sourceAudio;
    const auto sourceLength = hostMode ? request->hostOriginalAudio.getNumSamples() : request->sourceSamples;
    recovered->audio = prepareClipResult (decoded, decodedRate, request->sampleRate, source, sourceLength,
                                          request->renderOutputChannels, request->boundToAra);
    decoded = {};

    if (hostMode)
    {
        const auto offset = std::llround ((request->hostTargetStart - request->hostRenderStart) * request->sampleRate);

        if (offset < 0 || offset + request->sourceSamples > recovered->audio.getNumSamples())
        {
            message = recoveryText::rangeNotCovered;
            return fail();
        }
    }

    // The source may have changed while the result was on its way.
    if (recovered->audio.getNumSamples() == 0 || exiting() || ! recoverySourceUnchanged (record, exiting))
        return fail();

    if (! request->outputFolder.isDirectory() && ! request->outputFolder.createDirectory())
        return fail();

    recovered->file = request->outputFolder.getChildFile (newRecoveredFileName());

    if (! writeFloatWav (recovered->file, recovered->audio, request->sampleRate))
        return fail();

    finish (message);
}
} // namespace teqo
