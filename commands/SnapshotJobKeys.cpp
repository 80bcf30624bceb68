// The state object's "workspace": the workspace state with every job annotated for the page.

#include "commands/WorkspaceSnapshotKeys.h"
#include "processor/PluginProcessor.h"
#include "processor/results/WorkspaceHistory.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace teqo::snapshot
{
namespace
{
constexpr int maxSourceNameLength = 256;

// The keys read for every job at every publish, made once: an identifier made from text takes the
// global string pool's lock.
struct JobKeys
{
    const juce::Identifier id { "id" };
    const juce::Identifier clipId { "clipId" };
    const juce::Identifier clientContext { "client_context" };
    const juce::Identifier clipName { "clip_name" };
    const juce::Identifier clipDuration { "clip_duration" };
    const juce::Identifier name { "name" };
    const juce::Identifier duration { "duration" };
    const juce::Identifier sourcePath { "sourcePath" };
    const juce::Identifier matches { "matchesSelectedClip" };
    const juce::Identifier inherited { "inherited" };
    const juce::Identifier sourceAvailable { "sourceAvailable" };
    const juce::Identifier sourceName { "sourceName" };
    const juce::Identifier sourceDuration { "sourceDuration" };
};

const JobKeys& keys()
{
    static const JobKeys jobKeys;
    return jobKeys;
}

bool namesExistingFile (const juce::var& path)
{
    const auto text = path.toString();
    return juce::File::isAbsolutePath (text) && juce::File (text).existsAsFile();
}

// The first of the two values the object holds (a missing key or null falls through).
juce::var firstHeld (const juce::var& preferred, const juce::var& fallback)
{
    return preferred.isVoid() ? fallback : preferred;
}

// The last component of a path written with either separator, at most 256 characters.
juce::String sourceNameOf (const juce::var& job, const juce::var& setup)
{
    const auto name = firstHeld (job[keys().clientContext][keys().clipName], firstHeld (setup[keys().name], setup[keys().sourcePath]))
                          .toString()
                          .replaceCharacter ('\\', '/');
    return name.substring (name.lastIndexOfChar ('/') + 1).substring (0, maxSourceNameLength);
}

double sourceDurationOf (const juce::var& job, const juce::var& setup)
{
    return (double) firstHeld (job[keys().clientContext][keys().clipDuration], firstHeld (setup[keys().duration], 0.0));
}
} // namespace

juce::var workspaceState (Context& context, bool clearNotices)
{
    auto& processor = context.processor;
    auto& workspace = processor.workspace;
    auto state = workspace.snapshot();

    if (const auto presentation = state["presentation"];
        clearNotices && workspaceJson::isObject (presentation) && isMicrophoneNotice (presentation["notice"].toString()))
    {
        presentation.getDynamicObject()->setProperty ("notice", juce::String());
        workspace.setPresentation (presentation);
    }

    // The snapshot's entries are copies, so the keys added below never reach the stored records.
    const auto* jobs = state["jobs"].getArray();

    if (jobs == nullptr)
        return state;

    const auto currentClip = processor.currentLocalClip();
    const auto currentClipId = currentClip["id"].toString();
    const auto holdsSource = processor.recordBufferLen.load() != 0;
    const auto userId = context.signedIn() ? context.editor.account().userId : juce::String();

    // The entries are the merged history itself (copies of it), so they serve as the job list of
    // every clip setup. The loop takes nothing under the workspace lock, the innermost one.
    const auto& history = *jobs;
    juce::String clipId;
    juce::var inheritedJobs;
    {
        const std::scoped_lock hold (workspace.lock);
        clipId = workspace.clipId;
        inheritedJobs = workspace.inheritedHistoryJobs.clone();
    }

    juce::StringArray jobIds;
    for (const auto& job : history)
        jobIds.add (job[keys().id].toString());

    const auto setups = workspace.jobClips (jobIds, currentClip, history);

    for (int index = 0; index < jobs->size(); ++index)
    {
        auto job = jobs->getReference (index);
        auto* entry = job.getDynamicObject();

        if (entry == nullptr)
            continue;

        const auto jobClipId = job[keys().clipId].toString();
        const auto& setup = setups[(size_t) index];
        const auto matches = historyMatchesClip (job, clipId, inheritedJobs);
        const auto ofCurrentClip = currentClipId.isNotEmpty() && jobClipId == currentClipId;
        const auto sourceFound = (ofCurrentClip && holdsSource) || namesExistingFile (setup[keys().sourcePath]);

        entry->setProperty (keys().matches, matches);
        entry->setProperty (keys().inherited, matches && jobClipId != currentClipId);
        entry->setProperty (keys().sourceAvailable, sourceFound || (context.roles.araBound && matches && holdsSource));
        addJobResultKeys (processor, userId, job, context.nowMs, setup);

        if (const auto name = sourceNameOf (job, setup); name.isNotEmpty())
            entry->setProperty (keys().sourceName, name);

        if (const auto duration = sourceDurationOf (job, setup); std::isfinite (duration) && duration > 0.0)
            entry->setProperty (keys().sourceDuration, duration);
    }

    return state;
}
} // namespace teqo::snapshot
