#include "processor/results/ProcessedFileRecovery.h"

#include "cloud/AsyncJobClient.h"
#include "processor/PluginProcessor.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>
#include <mutex>

namespace teqo
{
namespace
{
namespace json = teqo::workspaceJson;

constexpr int maximumTextLength = 4096;
constexpr int maximumClipIdLength = 128;

bool isNumber (const juce::var& value) noexcept
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

bool isUuidText (const juce::String& text)
{
    return ! juce::Uuid (text).isNull();
}
} // namespace

juce::var savedResultRecovery (const juce::var& record)
{
    if (! json::isObject (record))
        return {};

    if (! AsyncJobClient::validId (record["jobId"].toString()) || ! isUuidText (record["clipId"].toString())
        || record["account"].toString().isEmpty() || record["resultPath"].toString().isEmpty())
        return {};

    auto normalised = juce::DynamicObject::Ptr (new juce::DynamicObject());

    for (const auto* key : { "jobId", "clipId", "account", "sourcePath", "resultPath", "sourceHash", "sourceRevision", "settingsRevision" })
    {
        const auto text = record[key].toString();

        if (text.length() > maximumTextLength)
            return {};

        normalised->setProperty (key, text);
    }

    const auto* object = record.getDynamicObject();

    if (object->hasProperty ("jobClipId") && ! object->getProperty ("jobClipId").isMethod())
    {
        const auto jobClipId = record["jobClipId"].toString();

        if (jobClipId.length() > maximumClipIdLength || ! isUuidText (jobClipId))
            return {};

        normalised->setProperty ("jobClipId", jobClipId);
    }

    if (object->hasProperty ("araRenderStart") || object->hasProperty ("araRenderDuration"))
    {
        const auto start = record["araRenderStart"];
        const auto duration = record["araRenderDuration"];

        if (! isNumber (start) || ! isNumber (duration))
            return {};

        const auto startSeconds = (double) start;
        const auto durationSeconds = (double) duration;

        if (! std::isfinite (startSeconds) || startSeconds < 0.0 || ! std::isfinite (durationSeconds)
            || durationSeconds <= 0.0 || ! std::isfinite (startSeconds + durationSeconds))
            return {};

        normalised->setProperty ("araRenderStart", start);
        normalised->setProperty ("araRenderDuration", duration);
    }

    const auto channels = record["renderOutputChannels"];

    if (channels.isInt() && ((int) channels == 1 || (int) channels == 2))
        normalised->setProperty ("renderOutputChannels", channels);

    return juce::var (normalised.get());
}

juce::var ProcessedFileRecovery::record() const
{
    const std::scoped_lock lock (processor.cloudJobLock);
    return json::copy (current);
}

void ProcessedFileRecovery::setRecord (const juce::var& value)
{
    auto normalised = savedResultRecovery (value);
    const std::scoped_lock lock (processor.cloudJobLock);
    current = std::move (normalised);
}

void ProcessedFileRecovery::setSourceHash (const juce::String& hash)
{
    const std::scoped_lock lock (processor.cloudJobLock);

    if (auto* object = current.getDynamicObject())
        object->setProperty ("sourceHash", hash);
}

void ProcessedFileRecovery::rememberProcessedFile (const juce::String& jobId)
{
    const std::scoped_lock lock (processor.cloudJobLock);
    const auto processedPath = processor.processedRecordingFilePath.get();

    if (! AsyncJobClient::validId (jobId) || processedPath.isEmpty())
        return;

    const auto clipId = processor.workspace.getClipId();

    // This clip's file is recorded already: the first job recorded for a file keeps it.
    if (current["clipId"].toString() == clipId && current["resultPath"].toString() == processedPath)
        return;

    const auto saved = processor.workspace.savedState();
    juce::var job;

    if (auto* jobs = saved["jobs"].getArray())
        for (const auto& candidate : *jobs)
            if (json::idText (candidate["id"]) == jobId)
            {
                job = candidate;
                break;
            }

    if (job["state"].toString() != "succeeded" || job["client_context"]["clip_id"].toString() != clipId)
        return;

    auto account = processor.savedCloudJob.account;

    if (account.isEmpty() && signedInAccount)
        account = signedInAccount();

    auto built = juce::DynamicObject::Ptr (new juce::DynamicObject());
    built->setProperty ("jobId", jobId);
    built->setProperty ("clipId", clipId);
    built->setProperty ("account", account);
    built->setProperty ("sourcePath", processor.userRecordingFilePath.get());
    built->setProperty ("resultPath", processedPath);
    built->setProperty ("sourceRevision", job["client_context"]["source_revision"]);
    built->setProperty ("settingsRevision", job["client_context"]["settings_revision"]);
    built->setProperty ("renderOutputChannels", processor.getTotalNumOutputChannels());

    const auto hostClip = (processor.isWorker() && ! processor.isClipWorker()) || processor.isBoundToARA();
    const auto recordedLength = processor.recordBufferLen.load();

    if (hostClip && processor.araSourceStart >= 0.0 && recordedLength != 0)
    {
        built->setProperty ("jobClipId", clipId);
        built->setProperty ("araRenderStart", processor.araSourceStart);
        built->setProperty ("araRenderDuration", (double) recordedLength / processor.clipPositionSampleRate);
    }

    current = savedResultRecovery (juce::var (built.get()));
}
} // namespace teqo
