// Job, local clip and local result records of the workspace state, the merged job history and the
// matching of history jobs to clips.

#include "workspace/PluginWorkspaceState.h"

#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/RecipeValues.h"
#include "workspace/SourceTuningSettings.h"
#include "workspace/WorkspaceJson.h"

#include <algorithm>
#include <numeric>

namespace teqo
{
namespace json = workspaceJson;

namespace
{
// Ids, clip ids and paths of records are read by the one id-text rule that restore uses too, so an
// array or object in their place identifies nothing instead of a shared or pointer-dependent text.
juce::String textOf (const juce::var& record, const char* key)
{
    return json::idText (record.getProperty (key, {}));
}

juce::int64 revisionOf (const juce::var& record)
{
    return static_cast<juce::int64> (record.getProperty ("revision", 0));
}

int indexOfRecord (const juce::Array<juce::var>& records, const char* key, const juce::String& id)
{
    if (id.isEmpty())
        return -1;

    for (int i = 0; i < records.size(); ++i)
        if (textOf (records.getReference (i), key) == id)
            return i;

    return -1;
}

// New records go to the front; the oldest beyond the limit is dropped.
void insertNewest (juce::Array<juce::var>& records, const juce::var& record)
{
    records.insert (0, record);

    while (records.size() > PluginWorkspaceState::maxRecords)
        records.removeLast();
}

void setResultPath (const juce::var& record, const juce::String& path)
{
    auto* object = record.getDynamicObject();
    object->setProperty ("resultPath", path);

    if (auto* recovery = object->getProperty ("resultRecovery").getDynamicObject())
        recovery->setProperty ("resultPath", path);
}

// Whether a clip's stored result was made with exactly the settings of the job.
bool resultMatchesJob (const juce::var& result,
                       const juce::var& settings,
                       const juce::var& voice,
                       const juce::var& transpose,
                       const juce::var& timing)
{
    return voice.toString() == json::settingsVoice (result).toString()
        && recipe::jsonText (modelReference (settings["modelReference"])) == recipe::jsonText (modelReference (result["modelReference"]))
        && processingQuality (settings) == processingQuality (result)
        && vocalRecipeIdentity (settings) == vocalRecipeIdentity (result)
        && cloneIdentity (settings["clone"]) == cloneIdentity (result["clone"])
        && groupAudioIdentity (settings["group"]) == groupAudioIdentity (result["group"])
        && recipe::jsonText (choirSettings (settings["choir"])) == recipe::jsonText (choirSettings (result["choir"]))
        && json::numberFromText (transpose) == json::numberFromText (json::firstOf (result, { "transpose", "key" }, 0))
        && json::numberFromText (timing) == json::numberFromText (json::firstOf (result, { "timing" }, 0));
}
} // namespace

//==============================================================================
bool historyMatchesClip (const juce::var& job, const juce::String& clipId, const juce::var& inheritedHistoryJobs)
{
    if (clipId.isEmpty())
        return false;

    if (textOf (job, "clipId") == clipId)
        return true;

    const auto jobId = textOf (job, "id");

    if (auto* inherited = inheritedHistoryJobs.getArray(); inherited != nullptr && jobId.isNotEmpty())
        return inherited->contains (jobId);

    return false;
}

bool PluginWorkspaceState::historyMatchesClip (const juce::var& job) const
{
    const std::scoped_lock sl (lock);
    return teqo::historyMatchesClip (job, clipId, inheritedHistoryJobs);
}

//==============================================================================
void PluginWorkspaceState::remember (const juce::var& job)
{
    if (! json::isObject (job) || textOf (job, "id").isEmpty())
        return;

    auto record = json::copyWithoutSecrets (job);

    auto jobClipId = textOf (job["client_context"], "clip_id");

    if (jobClipId.isEmpty())
        jobClipId = textOf (job, "clipId");

    const std::scoped_lock sl (lock);

    if (jobClipId.isEmpty())
        jobClipId = clipId;

    record.getDynamicObject()->setProperty ("clipId", jobClipId);
    adaptServerSettings (record);

    const auto index = indexOfRecord (jobs, "id", textOf (record, "id"));

    if (index < 0)
        insertNewest (jobs, record);
    else if (revisionOf (record) >= revisionOf (jobs.getReference (index)))
        jobs.set (index, record);
}

juce::Array<juce::var> PluginWorkspaceState::historyJobs() const
{
    auto merged = jobs;

    for (auto& entry : serverHistory)
    {
        if (! json::isObject (entry))
            continue;

        const auto index = indexOfRecord (merged, "id", textOf (entry, "id"));

        if (index < 0)
        {
            merged.add (entry);
        }
        else if (revisionOf (entry) >= revisionOf (merged.getReference (index)))
        {
            auto replacement = entry.clone();

            if (textOf (replacement, "clipId").isEmpty())
                replacement.getDynamicObject()->setProperty ("clipId", merged.getReference (index)["clipId"]);

            merged.set (index, replacement);
        }
    }

    // Unreadable times count as the epoch and sink to the end; equal times keep the merge order.
    std::vector<juce::int64> times;
    times.reserve (static_cast<size_t> (merged.size()));

    for (auto& entry : merged)
        times.push_back (juce::Time::fromISO8601 (textOf (entry, "created_at")).toMilliseconds());

    std::vector<int> order (static_cast<size_t> (merged.size()));
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(), [&times] (int a, int b)
                      { return times[static_cast<size_t> (a)] > times[static_cast<size_t> (b)]; });

    juce::Array<juce::var> sorted;
    sorted.ensureStorageAllocated (merged.size());

    for (auto index : order)
        sorted.add (merged.getReference (index));

    return sorted;
}

juce::var PluginWorkspaceState::jobClip (const juce::String& jobId,
                                         const juce::var& currentClip,
                                         const juce::Array<juce::var>* history) const
{
    const std::scoped_lock sl (lock);

    if (auto* local = findLocalResult (jobId))
        return json::copy (*local);

    const auto merged = history != nullptr ? *history : historyJobs();
    const auto index = indexOfRecord (merged, "id", jobId);

    if (index < 0)
        return {};

    const auto job = merged.getReference (index);
    const auto jobClipId = textOf (job, "clipId");
    juce::var clip;

    if (auto* local = findLocalClip (jobClipId))
        clip = json::copy (*local);
    else if (jobClipId.isNotEmpty() && textOf (currentClip, "id") == jobClipId)
        clip = json::copy (currentClip);

    auto* setup = clip.getDynamicObject();

    if (setup == nullptr)
        return {};

    const auto settings = json::copy (job["settings"]);
    const auto voice = json::settingsVoice (settings);
    const auto transpose = json::firstOf (settings, { "transpose", "key" }, 0);
    const auto timing = json::firstOf (settings, { "timing" }, 0);
    const auto result = clip["resultSettings"];

    juce::String newestResultJob;

    for (auto& entry : merged)
    {
        if (textOf (entry, "clipId") == jobClipId && textOf (entry, "state") == "succeeded"
            && ! static_cast<bool> (entry.getProperty ("preview", false)))
        {
            newestResultJob = textOf (entry, "id");
            break;
        }
    }

    // The clip's processed result stays only when it is this job's, the newest finished one of the clip.
    const bool keepsResult = jobId == newestResultJob && ! static_cast<bool> (job.getProperty ("preview", false))
                          && textOf (job, "state") == "succeeded"
                          && resultMatchesJob (result, settings, voice, transpose, timing);

    if (! keepsResult)
    {
        setup->setProperty ("resultPath", juce::String());
        setup->removeProperty ("resultVoice");
        setup->removeProperty ("resultSettings");
    }

    writeRecipeParts (*setup, settings);
    setup->setProperty ("voice", voice);
    setup->setProperty ("modelReference", settings["modelReference"]);

    json::copyKeyIfHeld (*setup, settings, "cps");

    setup->setProperty ("transpose", transpose);
    setup->setProperty ("timing", timing);
    setup->setProperty ("configured", voice.toString().isNotEmpty());
    return clip;
}

//==============================================================================
void PluginWorkspaceState::rememberLocalClip (const juce::var& clip)
{
    const auto id = textOf (clip, "id");

    if (! json::isObject (clip) || id.isEmpty())
        return;

    auto record = json::copyWithoutSecrets (clip);
    const std::scoped_lock sl (lock);
    const auto index = indexOfRecord (localClips, "id", id);

    if (index < 0)
        insertNewest (localClips, record);
    else
        localClips.set (index, record);
}

void PluginWorkspaceState::rememberLocalResult (const juce::String& jobId, const juce::var& record)
{
    if (jobId.isEmpty() || ! json::isObject (record))
        return;

    const std::scoped_lock sl (lock);

    // A result kept for a clip that is no longer in front of the user is that clip's alone.
    if (textOf (record, "id") == clipId)
        resultJobId = jobId;

    if (findLocalResult (jobId) != nullptr)
        return;

    auto result = json::copyWithoutSecrets (record);
    auto* object = result.getDynamicObject();
    const auto settings = result["resultSettings"];
    const auto tuning = SourceTuningSettings::fromResult (settings);

    object->setProperty ("jobId", jobId);
    object->setProperty ("voice", json::settingsVoice (settings));
    object->setProperty ("modelReference", json::copy (settings["modelReference"]));

    json::copyKeyIfHeld (*object, settings, "cps");

    object->setProperty ("transpose", json::firstOf (settings, { "transpose", "key" }, 0));
    object->setProperty ("timing", json::firstOf (settings, { "timing" }, 0));
    object->setProperty ("sourceTuning", static_cast<double> (tuning.amount));
    object->setProperty ("standaloneClipTuning", json::firstOf (settings, { "sourceTuning" }, 0.0));
    object->setProperty ("sourceTuningKey", tuning.key);
    object->setProperty ("sourceTuningScale", tuning.scale);

    const auto range = settings["sourceRange"];

    if (json::isObject (range))
    {
        object->setProperty ("standaloneClipSourceStart", json::firstOf (range, { "start" }, 0.0));
        object->setProperty ("standaloneClipViewDuration", json::firstOf (range, { "duration" }, -1.0));
        object->setProperty ("standaloneResultSourceStart", json::firstOf (range, { "start" }, 0.0));
        object->setProperty ("duration", json::firstOf (range, { "duration" }, 0.0));
    }

    object->setProperty ("standaloneClipTuningKey", tuning.key);
    object->setProperty ("standaloneClipTuningScale", tuning.scale);
    writeRecipeParts (*object, settings);
    object->setProperty ("configured", true);

    insertNewest (localResults, result);
}

void PluginWorkspaceState::rememberSharedLocalResult (const juce::var& record)
{
    const auto jobId = textOf (record, "jobId");

    if (! json::isObject (record) || jobId.isEmpty())
        return;

    auto copy = json::copyWithoutSecrets (record);
    const std::scoped_lock sl (lock);

    if (findLocalResult (jobId) == nullptr)
        insertNewest (localResults, copy);
}

void PluginWorkspaceState::relinkLocalResult (const juce::String& jobId,
                                              const juce::String& oldPath,
                                              const juce::String& newPath)
{
    // An empty old path would point every record without a result at the new file.
    if (oldPath.isEmpty())
        return;

    const std::scoped_lock sl (lock);

    for (auto& result : localResults)
        if (textOf (result, "jobId") == jobId && textOf (result, "resultPath") == oldPath)
            setResultPath (result, newPath);

    for (auto& clip : localClips)
        if (textOf (clip, "resultPath") == oldPath)
            setResultPath (clip, newPath);
}

juce::var PluginWorkspaceState::localClip (const juce::String& id) const
{
    const std::scoped_lock sl (lock);
    auto* found = findLocalClip (id);
    return found != nullptr ? found->clone() : juce::var();
}

juce::var PluginWorkspaceState::localResult (const juce::String& jobId) const
{
    const std::scoped_lock sl (lock);
    auto* found = findLocalResult (jobId);
    return found != nullptr ? found->clone() : juce::var();
}

juce::String PluginWorkspaceState::jobForResultPath (const juce::String& path) const
{
    if (path.isEmpty())
        return {};

    const std::scoped_lock sl (lock);

    for (auto& result : localResults)
        if (textOf (result, "resultPath") == path)
            return textOf (result, "jobId");

    return {};
}

const juce::var* PluginWorkspaceState::findLocalResult (const juce::String& jobId) const
{
    const auto index = indexOfRecord (localResults, "jobId", jobId);
    return index < 0 ? nullptr : &localResults.getReference (index);
}

const juce::var* PluginWorkspaceState::findLocalClip (const juce::String& id) const
{
    const auto index = indexOfRecord (localClips, "id", id);
    return index < 0 ? nullptr : &localClips.getReference (index);
}
} // namespace teqo
