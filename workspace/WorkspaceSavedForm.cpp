// The saved form of the workspace state, written with every saved processor state, and its restore.

#include "workspace/PluginWorkspaceState.h"

#include "utilities/HistoryIds.h"
#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace json = workspaceJson;

namespace
{
juce::Array<juce::var> copyRecordList (const juce::Array<juce::var>& records)
{
    juce::Array<juce::var> copies;

    for (auto& record : records)
        copies.add (json::copy (record));

    return copies;
}

// Valid records of a saved list in saved order, newest first, at most the list limit.
template <typename Adapt>
juce::Array<juce::var> restoredRecords (const juce::var& saved, const char* idKey, Adapt&& adapt)
{
    juce::Array<juce::var> records;

    if (auto* entries = saved.getArray())
    {
        for (auto& entry : *entries)
        {
            if (records.size() >= PluginWorkspaceState::maxRecords)
                break;

            if (! json::isObject (entry) || json::idText (entry.getProperty (idKey, {})).isEmpty())
                continue;

            auto record = json::copyWithoutSecrets (entry);

            if (json::isObject (record))
            {
                adapt (record);
                records.add (record);
            }
        }
    }

    return records;
}
} // namespace

juce::var PluginWorkspaceState::savedState() const
{
    const std::scoped_lock sl (lock);
    auto saved = snapshotLocked (true);
    auto* object = saved.getDynamicObject();

    // The snapshot's job list is already deep-copied here; the server history is never saved.
    object->removeProperty ("preserveSetupFromClipId");
    object->setProperty ("localClips", copyRecordList (localClips));
    object->setProperty ("localResults", copyRecordList (localResults));
    json::removeSecrets (saved);
    return saved;
}

void PluginWorkspaceState::restore (const juce::var& saved)
{
    const auto restoredJobs = restoredRecords (saved["jobs"], "id", [] (juce::var& job)
    {
        adaptServerSettings (job);

        // A preview that was running when the state was saved can never report back.
        if (static_cast<bool> (job.getProperty ("preview", false)) && job["state"].toString() == "running")
            job.getDynamicObject()->setProperty ("state", "cancelled");
    });
    const auto restoredResults = restoredRecords (saved["localResults"], "jobId", [] (juce::var&) {});
    const auto restoredClips = restoredRecords (saved["localClips"], "id", [] (juce::var&) {});

    const std::scoped_lock sl (lock);

    preserveSetupFromClipId = {};
    clipId = json::idText (saved["clipId"]);

    if (clipId.isEmpty())
        clipId = json::newClipId();

    inheritedHistoryJobs = historyIds (saved["inheritedHistoryJobs"]);
    resultJobId = json::idText (saved["resultJobId"]);
    configured = json::copy (saved["configured"]);
    harmonyStack = harmonyStackSettings (saved["harmonyStack"]);
    cleanup = cleanupSettings (saved["cleanup"]);
    sourceCleanup = sourceCleanupSettings (saved["sourceCleanup"]);

    const auto savedMode = saved["processingMode"];
    setProcessingMode (savedMode.isString() ? savedMode.toString() : juce::String());

    recordedVocalQuote = teqo::recordedVocalQuote (saved["recordedVocalQuote"]);
    setProcessingQuality (saved);
    clone = cloneSettings (saved["clone"]);
    choir = choirSettings (saved["choir"]);
    group = groupSettings (saved["group"]);
    modelReference = teqo::modelReference (saved["modelReference"]);
    storedResultVoice = json::copy (saved["resultVoice"]);
    storedResultSettings = json::copyWithoutSecrets (saved["resultSettings"]);
    presentation = filterPresentation (saved["presentation"], 0);
    clearReplacement (false);
    jobs = restoredJobs;
    localResults = restoredResults;
    localClips = restoredClips;
}
} // namespace teqo
