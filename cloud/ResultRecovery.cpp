#include "cloud/ResultRecovery.h"

#include "cloud/AsyncJobClient.h"
#include "service/ServiceConfig.h"
#include "utilities/FileHash.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace teqo
{
namespace
{
constexpr int jobTimeoutMs = 15000;
constexpr int resultTimeoutMs = 30000;
constexpr int maxExpectedClipIdLength = 128;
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
        clipId = record["jobClipId"].isVoid() ? record["clipId"].toString() : record["jobClipId"].toString();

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
} // namespace teqo
