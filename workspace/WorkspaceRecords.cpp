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
#include <unordered_map>

namespace teqo
{
namespace json = workspaceJson;

namespace
{
// The record keys read in loops over every record, made once: an identifier made from text takes
// the global string pool's lock, and the snapshot of the page reads every record several times.
struct RecordKeys
{
    const juce::Identifier id { "id" };
    const juce::Identifier clipId { "clipId" };
    const juce::Identifier jobId { "jobId" };
    const juce::Identifier state { "state" };
    const juce::Identifier preview { "preview" };
    const juce::Identifier createdAt { "created_at" };
    const juce::Identifier revision { "revision" };
};

const RecordKeys& keys()
{
    static const RecordKeys recordKeys;
    return recordKeys;
}

// Ids, clip ids and paths of records are read by the one id-text rule that restore uses too, so an
// array or object in their place identifies nothing instead of a shared or pointer-dependent text.
juce::String textOf (const juce::var& record, const juce::Identifier& key)
{
    return json::idText (record.getProperty (key, {}));
}

juce::int64 revisionOf (const juce::var& record)
{
    return static_cast<juce::int64> (record.getProperty (keys().revision, 0));
}

int indexOfRecord (const juce::Array<juce::var>& records, const juce::Identifier& key, const juce::String& id)
{
    if (id.isEmpty())
        return -1;

    for (int i = 0; i < records.size(); ++i)
        if (textOf (records.getReference (i), key) == id)
            return i;

    return -1;
}

// The positions of records by the text of one key, the first record of a text winning, as in
// indexOfRecord.
class RecordIndex
{
public:
    RecordIndex (const juce::Array<juce::var>& records, const juce::Identifier& key)
    {
        positions.reserve ((size_t) records.size());

        for (int i = 0; i < records.size(); ++i)
            if (auto text = textOf (records.getReference (i), key); text.isNotEmpty())
                positions.emplace (std::move (text), i);
    }

    int find (const juce::String& id) const
    {
        const auto found = positions.find (id);
        return found != positions.end() ? found->second : -1;
    }

private:
    std::unordered_map<juce::String, int> positions;
};

// A finished job that produced the clip's shown result: succeeded, and no preview.
bool isShownResult (const juce::var& job)
{
    return textOf (job, keys().state) == "succeeded" && ! static_cast<bool> (job.getProperty (keys().preview, false));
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

    if (textOf (job, keys().clipId) == clipId)
        return true;

    const auto jobId = textOf (job, keys().id);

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
    if (! json::isObject (job) || textOf (job, keys().id).isEmpty())
        return;

    auto record = json::copyWithoutSecrets (job);

    auto jobClipId = textOf (job["client_context"], "clip_id");

    if (jobClipId.isEmpty())
        jobClipId = textOf (job, keys().clipId);

    const std::scoped_lock sl (lock);

    if (jobClipId.isEmpty())
        jobClipId = clipId;

    record.getDynamicObject()->setProperty ("clipId", jobClipId);
    adaptServerSettings (record);

    const auto index = indexOfRecord (jobs, keys().id, textOf (record, keys().id));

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

        const auto index = indexOfRecord (merged, keys().id, textOf (entry, keys().id));

        if (index < 0)
        {
            merged.add (entry);
        }
        else if (revisionOf (entry) >= revisionOf (merged.getReference (index)))
        {
            auto replacement = entry.clone();

            if (textOf (replacement, keys().clipId).isEmpty())
                replacement.getDynamicObject()->setProperty ("clipId", merged.getReference (index)["clipId"]);

            merged.set (index, replacement);
        }
    }

    // Unreadable times count as the epoch and sink to the end; equal times keep the merge order.
    std::vector<juce::int64> times;
    times.reserve (static_cast<size_t> (merged.size()));

    for (auto& entry : merged)
        times.push_back (juce::Time::fromISO8601 (textOf (entry, keys().createdAt)).toMilliseconds());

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

    // The records hold JSON values only, so the framework's deep clone copies them as a round trip
    // through text would, at a fraction of the cost.
    if (auto* local = findLocalResult (jobId))
        return local->clone();

    const auto merged = history != nullptr ? *history : historyJobs();
    const auto index = indexOfRecord (merged, keys().id, jobId);

    if (index < 0)
        return {};

    const auto& job = merged.getReference (index);
    const auto jobClipId = textOf (job, keys().clipId);
    juce::String newestResultJob;

    for (auto& entry : merged)
    {
        if (isShownResult (entry) && textOf (entry, keys().clipId) == jobClipId)
        {
            newestResultJob = textOf (entry, keys().id);
            break;
        }
    }

    return setupOfJob (job, jobId, findLocalClip (jobClipId), currentClip, newestResultJob);
}

std::vector<juce::var> PluginWorkspaceState::jobClips (const juce::StringArray& jobIds,
                                                       const juce::var& currentClip,
                                                       const juce::Array<juce::var>& history) const
{
    const std::scoped_lock sl (lock);

    // One index of each list instead of a search per job: the page's snapshot asks for the setup
    // of every job ten times a second. As in the searches, the first record of an id wins.
    const RecordIndex results (localResults, keys().jobId);
    const RecordIndex clips (localClips, keys().id);
    const RecordIndex jobsById (history, keys().id);
    std::unordered_map<juce::String, juce::String> newestResultJobOfClip;

    for (auto& entry : history)
        if (isShownResult (entry))
            newestResultJobOfClip.emplace (textOf (entry, keys().clipId), textOf (entry, keys().id));

    std::vector<juce::var> setups;
    setups.reserve ((size_t) jobIds.size());

    for (const auto& jobId : jobIds)
    {
        if (const auto local = results.find (jobId); local >= 0)
        {
            setups.push_back (localResults.getReference (local).clone());
            continue;
        }

        const auto index = jobsById.find (jobId);

        if (index < 0)
        {
            setups.emplace_back();
            continue;
        }

        const auto& job = history.getReference (index);
        const auto jobClipId = textOf (job, keys().clipId);
        const auto clip = clips.find (jobClipId);
        const auto newest = newestResultJobOfClip.find (jobClipId);

        setups.push_back (setupOfJob (job, jobId, clip >= 0 ? &localClips.getReference (clip) : nullptr, currentClip,
                                      newest != newestResultJobOfClip.end() ? newest->second : juce::String()));
    }

    return setups;
}

juce::var PluginWorkspaceState::setupOfJob (const juce::var& job,
                                            const juce::String& jobId,
                                            const juce::var* localClip,
                                            const juce::var& currentClip,
                                            const juce::String& newestResultJob)
{
    const auto jobClipId = textOf (job, keys().clipId);
    juce::var clip;

    if (localClip != nullptr)
        clip = localClip->clone();
    else if (jobClipId.isNotEmpty() && textOf (currentClip, keys().id) == jobClipId)
        clip = currentClip.clone();

    auto* setup = clip.getDynamicObject();

    if (setup == nullptr)
        return {};

    const auto settings = job["settings"].clone();
    const auto voice = json::settingsVoice (settings);
    const auto transpose = json::firstOf (settings, { "transpose", "key" }, 0);
    const auto timing = json::firstOf (settings, { "timing" }, 0);
    const auto result = clip["resultSettings"];

    // The clip's processed result stays only when it is this job's, the newest finished one of the clip.
    const bool keepsResult = jobId == newestResultJob && ! static_cast<bool> (job.getProperty (keys().preview, false))
                          && textOf (job, keys().state) == "succeeded"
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
    const auto id = textOf (clip, keys().id);

    if (! json::isObject (clip) || id.isEmpty())
        return;

    auto record = json::copyWithoutSecrets (clip);
    const std::scoped_lock sl (lock);
    const auto index = indexOfRecord (localClips, keys().id, id);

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
    const auto jobId = textOf (record, keys().jobId);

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
        if (textOf (result, keys().jobId) == jobId && textOf (result, "resultPath") == oldPath)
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
            return textOf (result, keys().jobId);

    return {};
}

const juce::var* PluginWorkspaceState::findLocalResult (const juce::String& jobId) const
{
    const auto index = indexOfRecord (localResults, keys().jobId, jobId);
    return index < 0 ? nullptr : &localResults.getReference (index);
}

const juce::var* PluginWorkspaceState::findLocalClip (const juce::String& id) const
{
    const auto index = indexOfRecord (localClips, keys().id, id);
    return index < 0 ? nullptr : &localClips.getReference (index);
}
} // namespace teqo
