#include "ara/AraClipFork.h"

#include "cloud/SavedResultRecovery.h"
#include "workspace/PluginWorkspaceState.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/WorkspaceJson.h"


namespace teqo
{
namespace
{
namespace json = teqo::workspaceJson;

// The saved cloud job: a fork never resumes the job of the clip it came from.
constexpr const char* cloudJobKeys[] { "cloudJobId", "cloudJobKey", "cloudJobFingerprint", "cloudJobSettings", "cloudJobClipId",
                                       "cloudJobAccount", "cloudJobStartedAt", "cloudJobCancelPending", "cloudJobTransportFlac" };

// The local result the fork's recovery record can come from: the result job's, or the one of
// the source's processed file.
juce::var recoveryOfLocalResult (const juce::var& workspace, const juce::String& processedPath)
{
    const auto resultJobId = workspace["resultJobId"].toString();

    if (const auto* results = workspace["localResults"].getArray())
        for (const auto& result : *results)
            if (result["jobId"].toString() == resultJobId || (processedPath.isNotEmpty() && result["resultPath"].toString() == processedPath))
                return savedResultRecovery (result["resultRecovery"]);

    return {};
}

// Whether the record still describes a finished result of the forked clip's history.
bool recoveryStillValid (const juce::var& record, const juce::var& workspace, const juce::String& oldId)
{
    if (! json::isObject (record))
        return false;

    const auto resultJobId = workspace["resultJobId"].toString();
    const auto jobId = record["jobId"].toString();

    if (const auto* jobs = workspace["jobs"].getArray())
    {
        for (const auto& job : *jobs)
        {
            if (json::idText (job["id"]) != jobId)
                continue;

            const auto madeOn = record.hasProperty ("jobClipId") ? record["jobClipId"].toString() : record["clipId"].toString();
            return job["state"].toString() == "succeeded"
                && (jobId == resultJobId || historyMatchesClip (job, oldId, workspace["inheritedHistoryJobs"]))
                && json::idText (job["clipId"]) == madeOn;
        }
    }

    return jobId == resultJobId;
}
} // namespace

std::shared_ptr<AraArchivedClip> araForkClip (const AraArchivedClip& source)
{
    auto decoded = processorState::decode (source.savedParams.getData(), (int) source.savedParams.getSize());

    if (! decoded.has_value())
        return nullptr;

    auto state = *decoded;
    auto workspace = processorState::jsonProperty (state, "workspace", "{}");

    if (! json::isObject (workspace))
        return nullptr;

    const auto oldId = source.clipId;
    auto fork = std::make_shared<AraArchivedClip>();
    fork->clipId = json::newClipId();
    fork->original.makeCopyOf (source.original);
    fork->processed.makeCopyOf (source.processed);
    fork->retained = source.retained;
    fork->rate = source.rate;
    fork->sourceStart = source.sourceStart;
    fork->sourceRate = source.sourceRate;
    fork->sourceSamples = source.sourceSamples;
    fork->sourceChannels = source.sourceChannels;
    fork->processedPath = source.processedPath;
    fork->blend.store (source.blend.load());

    recoverClipHistory (workspace, oldId, source.processedPath);
    inheritClipHistory (workspace, oldId);

    auto* object = workspace.getDynamicObject();
    object->setProperty ("clipId", fork->clipId);

    if (auto* presentation = workspace["presentation"].getDynamicObject())
    {
        presentation->setProperty ("clipId", fork->clipId);

        if (auto* wizard = presentation->getProperty ("wizard").getDynamicObject())
        {
            const auto key = wizard->getProperty ("key").toString();

            if (key.startsWith (oldId + "|"))
                wizard->setProperty ("key", fork->clipId + key.substring (oldId.length()));
        }
    }

    state.setProperty ("workspace", juce::JSON::toString (workspace, true), nullptr);

    auto record = savedResultRecovery (processorState::jsonProperty (state, "processedFileRecovery", "null"));

    if (json::isObject (record) && (record["clipId"].toString() != oldId || record["resultPath"].toString() != source.processedPath))
        record = juce::var();

    if (! json::isObject (record))
        record = recoveryOfLocalResult (workspace, source.processedPath);

    if (recoveryStillValid (record, workspace, oldId))
    {
        // A copy: adding a property may move the record's values and the reference with them.
        const juce::var jobClipId = record.hasProperty ("jobClipId") ? record["jobClipId"] : record["clipId"];
        auto* kept = record.getDynamicObject();
        kept->setProperty ("jobClipId", jobClipId);
        kept->setProperty ("clipId", fork->clipId);
    }
    else
    {
        record = juce::var();
    }

    state.setProperty ("processedFileRecovery", juce::JSON::toString (record, true), nullptr);

    for (const auto* key : cloudJobKeys)
        state.removeProperty (key, nullptr);

    fork->savedParams = processorState::encode (state);

    return fork;
}
} // namespace teqo
