#pragma once

#include "utilities/LockOrder.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace teqo
{
struct SourceTuningSettings;

// The model of the clip in front of the user: its identity, the recipe chosen on the workspace page,
// the last result, the page's presentation, the job and local records and a staged replacement prompt.
//
// One recursive lock guards every field. Every member function takes it for its whole run, so any
// thread may call them; everything they hand out is a deep copy that shares nothing with the state.
// The few writers that change fields directly (start of a new source, reopening a history job, the
// history feature, the record copies of the timeline and the clip synchroniser) hold `lock` themselves
// for the whole write (`const std::scoped_lock sl (state.lock);`).
class PluginWorkspaceState
{
public:
    // The staged replacement prompt; empty `id` means nothing is staged.
    struct Replacement
    {
        juce::String id;
        juce::String clipId;
        juce::String pendingClip;
        juce::String name;
        juce::String kind;
        juce::var details;
        juce::File pendingFile;
        bool ownsPendingFile = false;
    };

    // Most records any one list keeps (jobs, local clips, local results).
    static constexpr int maxRecords = 100;

    // A fresh state with a new random clip id. Any thread.
    PluginWorkspaceState();
    // Deletes a pending file that the state owns. Any thread.
    ~PluginWorkspaceState();

    PluginWorkspaceState (const PluginWorkspaceState&) = delete;
    PluginWorkspaceState& operator= (const PluginWorkspaceState&) = delete;
    PluginWorkspaceState (PluginWorkspaceState&&) = delete;
    PluginWorkspaceState& operator= (PluginWorkspaceState&&) = delete;

    //==============================================================================
    // Getters (any thread); recipe parts come back as deep copies.

    // The workspace clip id. Any thread.
    juce::String getClipId() const;
    // The clone part, or void. Any thread.
    juce::var getClone() const;
    // The group recipe, or void. Any thread.
    juce::var getGroup() const;
    // The harmony stack part, or void. Any thread.
    juce::var getHarmonyStack() const;
    // The source clean-up part, or void. Any thread.
    juce::var getSourceCleanup() const;
    // The filtered page presentation, or void. Any thread.
    juce::var getPresentation() const;
    // The quality selection object ("quality", "qualityQuote"), or void. Any thread.
    juce::var getProcessingQuality() const;
    // "clean_only", "enhance" or empty. Any thread.
    juce::String getProcessingMode() const;

    //==============================================================================
    // Setters (any thread); each stores only the normalised part, an unacceptable value clears it.

    // Marks whether the page has configured this clip. Any thread.
    void setConfigured (bool isConfigured);
    // Stores the normalised clone part. Any thread.
    void setClone (const juce::var& newClone);
    // Stores the normalised model reference. Any thread.
    void setModelReference (const juce::var& newReference);
    // Stores the normalised choir part. Any thread.
    void setChoir (const juce::var& newChoir);
    // Stores the normalised group recipe. Any thread.
    void setGroup (const juce::var& newGroup);
    // Stores the normalised harmony stack. Any thread.
    void setHarmonyStack (const juce::var& newStack);
    // Stores the normalised clean-up part. Any thread.
    void setCleanup (const juce::var& newCleanup);
    // Stores the normalised source clean-up, sets the mode ("clean_only" or empty) and drops the
    // recorded-vocal quote. Any thread.
    void setSourceCleanup (const juce::var& newSourceCleanup, bool onlyClean);
    // Stores the normalised recorded-vocal quote. Any thread.
    void setRecordedVocalQuote (const juce::var& newQuote);
    // Stores "clean_only" or "enhance" exactly, anything else as the empty mode. Any thread.
    void setProcessingMode (const juce::String& newMode);
    // Replaces the quality selection with the quality keys of `selection`. Any thread.
    void setProcessingQuality (const juce::var& selection);

    //==============================================================================
    // Publishing

    // Writes "sourceCleanup", "processingMode" and (only with a mode) "recordedVocalQuote". Any thread.
    void publishSourceCleanup (juce::DynamicObject& target) const;
    // The object the page renders, keys in a fixed order; shares nothing with the state. Any thread.
    juce::var snapshot() const;

    //==============================================================================
    // Replacement prompt

    // {"id", "kind", "name"} of the staged prompt, or void when nothing is staged. Any thread.
    juce::var replacement() const;
    // Stages a new prompt for the current clip, discarding (and deleting an owned file of) the old one.
    // Any thread.
    void stageReplacement (const juce::String& pendingClipId,
                           const juce::File& file,
                           bool ownsFile,
                           const juce::String& name,
                           const juce::String& kind,
                           const juce::var& details);
    // Clears the prompt; deletes the pending file when the state owns it and `keepFile` is false.
    // Any thread.
    void clearReplacement (bool keepFile);
    // True when `id` names the staged prompt and the clip has not changed since. Any thread.
    bool matchesReplacement (const juce::String& id) const;
    // The clip a staged history job would open. Any thread.
    juce::String pendingClip() const;
    // The audio file a staged prompt would bring in. Any thread.
    juce::File pendingFile() const;
    // A deep copy of the caller data staged with the prompt. Any thread.
    juce::var pendingDetails() const;

    //==============================================================================
    // Page presentation

    // Stores the filtered presentation when it names the current clip and is small enough; silent
    // otherwise. Any thread.
    void setPresentation (const juce::var& newPresentation);
    // The presentation reduced to known keys, bounded depth, array and text sizes and normalised
    // recipe parts. Pure; any thread.
    static juce::var filterPresentation (const juce::var& value, int depth);

    // Size limit of an accepted presentation: bytes of its indented JSON text.
    static constexpr int maxPresentationBytes = 65536;
    // Depth at which presentation values are dropped.
    static constexpr int maxPresentationDepth = 7;
    // Elements an array in a presentation keeps.
    static constexpr int maxPresentationElements = 100;
    // Characters a text in a presentation keeps.
    static constexpr int maxPresentationTextLength = 2048;

    //==============================================================================
    // Result settings

    // Stores the normalised settings of a new result and its voice; empties the result job id.
    // Any thread (the job thread calls it).
    void setResultSettings (const juce::var& settings);
    // The result voice, else the voice of this clip's newest succeeded job, else empty. Any thread.
    juce::String resultVoice() const;
    // The result settings, else those of this clip's newest succeeded job with the result voice,
    // else void. Any thread.
    juce::var resultSettings() const;
    // The name the clip views show for the result. Any thread.
    juce::String resultDisplayName (const juce::String& fallback) const;
    // {"resultJobId", "resultVoice", "resultSettings"} for the clip records. Any thread.
    juce::var resultSnapshot() const;
    // True when the stored result was made from the recipe now in the state with these values.
    // Any thread.
    bool matchesResultSettings (const juce::String& voice,
                                double transpose,
                                double timing,
                                SourceTuningSettings tuning) const;

    // Adds the workspace recipe keys to job settings written in the service's operation form;
    // changes the job's "settings" object in place. Pure (no lock); any thread.
    static void adaptServerSettings (const juce::var& job);

    //==============================================================================
    // Job records and history

    // Stores or updates one job record (a higher or equal revision replaces). Any thread.
    void remember (const juce::var& job);
    // Own job records merged with the server history, newest first. The caller holds `lock`; the
    // entries may share objects with the stored records, so treat them as read-only.
    juce::Array<juce::var> historyJobs() const;
    // Whether a history job belongs to this clip (by clip id or inherited id). Any thread.
    bool historyMatchesClip (const juce::var& job) const;
    // The clip setup that reopens a job on its clip, or void. `history` defaults to historyJobs().
    // Any thread.
    juce::var jobClip (const juce::String& jobId,
                       const juce::var& currentClip,
                       const juce::Array<juce::var>* history = nullptr) const;
    // jobClip of each of `jobIds` over `history`, in their order, found through one index of the
    // records rather than a search per job. Any thread.
    std::vector<juce::var> jobClips (const juce::StringArray& jobIds,
                                     const juce::var& currentClip,
                                     const juce::Array<juce::var>& history) const;

    //==============================================================================
    // Local clip and local result records

    // Stores or refreshes (in place) a local clip record keyed by "id". Any thread.
    void rememberLocalClip (const juce::var& clip);
    // Makes `jobId` the result job and records a local result built from the clip record, unless one
    // exists already. Any thread.
    void rememberLocalResult (const juce::String& jobId, const juce::var& record);
    // Adopts a finished local result record from another clip's state unless its job is known.
    // Any thread.
    void rememberSharedLocalResult (const juce::var& record);
    // Points records at a result file that replaced a missing one. Any thread.
    void relinkLocalResult (const juce::String& jobId, const juce::String& oldPath, const juce::String& newPath);
    // A copy of the newest local clip with this id, or void. Any thread.
    juce::var localClip (const juce::String& id) const;
    // A copy of the local result of this job, or void. Any thread.
    juce::var localResult (const juce::String& jobId) const;
    // The job whose local result file is `path`, or empty. Any thread.
    juce::String jobForResultPath (const juce::String& path) const;

    //==============================================================================
    // Saved form

    // The persistent form: the snapshot with the own job records, the local records and no secrets.
    // Any thread.
    juce::var savedState() const;
    // Replaces the whole persistent part from a saved form; what is invalid is dropped. Any thread.
    void restore (const juce::var& saved);

    //==============================================================================
    // Fields, guarded by `lock`. Prefer the member functions; direct writers hold `lock` throughout.

    // Innermost of the processor's locks: nothing else is taken while it is held.
    mutable RankedCriticalSection lock { LockRank::workspaceState };

    juce::String clipId;
    juce::String preserveSetupFromClipId;
    juce::String resultJobId;
    juce::var inheritedHistoryJobs;
    juce::Array<juce::var> jobs;
    juce::Array<juce::var> serverHistory;
    juce::Array<juce::var> localClips;
    juce::Array<juce::var> localResults;
    juce::var configured;
    juce::var clone;
    juce::var modelReference;
    juce::var choir;
    juce::var group;
    juce::var harmonyStack;
    juce::var cleanup;
    juce::var sourceCleanup;
    juce::var recordedVocalQuote;
    juce::var qualitySelection;
    juce::String processingMode;
    juce::var storedResultVoice;
    juce::var storedResultSettings;
    juce::var presentation;
    Replacement staged;

private:
    // Writes the normalised recipe parts of `settings` (choir, harmony stack, clean-up, source clean-up,
    // quality, clone, group) into `target`, in that order.
    static void writeRecipeParts (juce::DynamicObject& target, const juce::var& settings);

    juce::var snapshotLocked (bool ownJobsOnly) const;
    juce::String resultVoiceLocked() const;
    juce::var resultSettingsLocked() const;
    const juce::var* findLocalResult (const juce::String& jobId) const;
    const juce::var* findLocalClip (const juce::String& id) const;
    // The setup of `job` on its clip (a copy of `localClip`, else of the current clip when it is
    // the job's), keeping the clip's result only when `newestResultJob` is this job. The caller
    // holds `lock`.
    static juce::var setupOfJob (const juce::var& job,
                                 const juce::String& jobId,
                                 const juce::var* localClip,
                                 const juce::var& currentClip,
                                 const juce::String& newestResultJob);

    JUCE_LEAK_DETECTOR (PluginWorkspaceState)
};

// Whether a history job belongs to the clip `clipId`, directly or through an inherited job id.
// Pure; any thread.
bool historyMatchesClip (const juce::var& job, const juce::String& clipId, const juce::var& inheritedHistoryJobs);

} // namespace teqo
