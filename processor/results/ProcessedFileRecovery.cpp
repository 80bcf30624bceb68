#include "processor/results/ProcessedFileRecovery.h"

#include "processor/PluginProcessor.h"
#include "workspace/WorkspaceJson.h"

#include <mutex>

namespace teqo
{
namespace json = teqo::workspaceJson;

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

    if (account.isEmpty())
        account = processor.accountAccessName;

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
