// Workspace edits: the nestable brackets around every undoable change, the edit state they
// compare, the timeline's visibility edits, the vocal lane setters and the way into undo.

#include "processor/PluginProcessor.h"
#include "processor/timeline/WorkspaceUndoHistory.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace
{
namespace json = teqo::workspaceJson;
using Edit = teqo::WorkspaceUndoHistory::Edit;

juce::String textOf (const juce::var& state, const char* key)
{
    return juce::JSON::toString (state[key]);
}

// The elements of `from` that `other` does not hold, in order; all of them when `other` is no
// list.
juce::var idsMissingFrom (const juce::var& from, const juce::var& other)
{
    juce::Array<juce::var> missing;

    if (const auto* ids = from.getArray())
        for (const auto& id : *ids)
            if (other.getArray() == nullptr || ! other.getArray()->contains (id))
                missing.add (id);

    return missing;
}
} // namespace

bool AudioPluginAudioProcessor::takeCaptureBusy() const noexcept
{
    return recordData.load() || captureArmed.load() || microphoneRequestPending.load() || standaloneRecordStarting.load();
}

void AudioPluginAudioProcessor::beginWorkspaceEdit (const juce::String& label)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Workers never open edits, and nothing an undo changes becomes an edit of its own.
    if (undoHistory->applying || worker || isClipWorker())
        return;

    if (workspaceEditDepth++ > 0)
        return;

    workspaceEditClipId = workspace.getClipId();
    workspaceEditLabel = label;
    workspaceEditBefore = workspaceEditState();
}

void AudioPluginAudioProcessor::endWorkspaceEdit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (workspaceEditDepth <= 0 || --workspaceEditDepth > 0)
        return;

    const auto after = workspaceEditState();
    const auto& before = workspaceEditBefore;
    const auto differs = [&] (const char* key) { return textOf (before, key) != textOf (after, key); };

    Edit edit;
    edit.before = before;
    edit.after = after;
    auto recordable = true;

    // One edit per bracket: the kind that owns the change wins, the states hold everything.
    if (differs ("backing"))
    {
        edit.kind = Edit::backing;
        edit.label = workspaceEditLabel;
    }
    else if (differs ("vocalLane"))
    {
        edit.kind = Edit::vocalLane;
        edit.label = "Change vocal lane";
    }
    else if (differs ("standaloneGlobalTuning") || differs ("standaloneGlobalTuningKey") || differs ("standaloneGlobalTuningScale"))
    {
        edit.kind = Edit::globalTuning;
        edit.label = "Change global tuning";
    }
    else if (workspace.getClipId() == workspaceEditClipId)
    {
        edit.kind = Edit::settings;
        edit.clipId = workspaceEditClipId;
        edit.label = workspaceEditLabel;
    }
    else
    {
        // The clip changed while the bracket was open: its settings edit belongs to no clip.
        recordable = false;
    }

    if (recordable)
        undoHistory->record (std::move (edit));

    workspaceEditBefore = juce::var();
    workspaceEditClipId = {};

    if (auto* clips = dynamic_cast<teqo::CapturedClipsLink*> (captureTimeline.get()))
        clips->pruneUndoClips();
}

void AudioPluginAudioProcessor::commitWorkspaceEdit()
{
    JUCE_ASSERT_MESSAGE_THREAD
    workspaceSliderGesture = false;

    if (workspaceEditDepth > 0)
    {
        workspaceEditDepth = 1;
        endWorkspaceEdit();
    }
}

void AudioPluginAudioProcessor::workspaceWebEditGesture (bool begin)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (begin == workspaceSliderGesture)
        return;

    workspaceSliderGesture = begin;

    if (begin)
        beginWorkspaceEdit ("Change clip settings");
    else
        endWorkspaceEdit();
}

void AudioPluginAudioProcessor::closeWorkspaceWebEditGesture()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // As the editor's teardown does: whatever nests inside the gesture goes with it.
    if (workspaceSliderGesture)
        commitWorkspaceEdit();
}

juce::var AudioPluginAudioProcessor::workspaceEditState() const
{
    const auto snapshot = workspace.snapshot();
    const auto presentation = snapshot["presentation"];
    const auto raw = [this] (const char* id) { return (double) parameters.getRawParameterValue (id)->load(); };

    juce::DynamicObject::Ptr page (new juce::DynamicObject());

    for (const auto* key : { "pendingVoice", "wizard", "panelSession", "panelOpen" })
        page->setProperty (key, presentation[key].clone());

    juce::DynamicObject::Ptr recipe (new juce::DynamicObject());

    for (const auto* key : { "configured", "modelReference", "clone", "choir", "group", "harmonyStack", "cleanup", "sourceCleanup",
                             "processingMode", "recordedVocalQuote", "quality", "qualityQuote" })
        recipe->setProperty (key, snapshot[key].clone());

    recipe->setProperty ("presentation", juce::var (page.get()));

    return json::object ({
        { "voice", voice.get() },
        { "cps", cps },
        { "transpose", raw ("transpose") },
        { "timing", raw ("timing") },
        { "blend", raw ("blend") },
        { "workspace", juce::var (recipe.get()) },
        { "vocalLane", standaloneVocalLane.load().state() },
        { "backing", standaloneBackingTrack.clone() },
        { "standaloneGlobalTuning", (double) sourceTuning.standaloneGlobalTuning },
        { "standaloneClipTuning", (double) sourceTuning.standaloneClipTuning },
        { "standaloneGlobalTuningKey", sourceTuning.standaloneGlobalTuningKey },
        { "standaloneGlobalTuningScale", sourceTuning.standaloneGlobalTuningScale },
        { "standaloneClipTuningKey", sourceTuning.standaloneClipTuningKey },
        { "standaloneClipTuningScale", sourceTuning.standaloneClipTuningScale },
    });
}

void AudioPluginAudioProcessor::recordTimelineEdit (const juce::var& beforeIds, const juce::var& afterIds, const juce::String& label)
{
    JUCE_ASSERT_MESSAGE_THREAD

    Edit edit;
    edit.kind = Edit::visibility;
    edit.label = label;
    edit.before = idsMissingFrom (beforeIds, afterIds);
    edit.after = idsMissingFrom (afterIds, beforeIds);
    undoHistory->record (std::move (edit));
}

void AudioPluginAudioProcessor::requestWorkspaceUndo (bool redo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A change still in a bracket becomes its own edit first, so an undo takes exactly that back.
    commitWorkspaceEdit();

    if (takeCaptureBusy() || json::isObject (workspace.replacement()))
        return;

    if (! undoHistory->next (redo).has_value())
        return;

    // Each kind of edit is applied by the owner of what it changed (the timeline, the clip
    // synchroniser, the processor's own setters); until those appliers exist the edit stays
    // where it is and the cursor does not move.
}

//==============================================================================
bool AudioPluginAudioProcessor::setStandaloneVocalLane (const teqo::VocalLaneSettings& settings)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMainProcessor() || ! settings.isValid() || takeCaptureBusy() || json::isObject (workspace.replacement()))
        return false;

    {
        const ScopedWorkspaceEdit edit (*this, "Change vocal lane");
        const std::scoped_lock hold (processorMutex);
        standaloneVocalLane.store (settings.clamped());
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    return true;
}

void AudioPluginAudioProcessor::setStandaloneSessionTempo (float bpm)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMainProcessor() || ! std::isfinite (bpm) || bpm < teqo::VocalLaneSettings::minimumTempo
        || bpm > teqo::VocalLaneSettings::maximumTempo)
        return;

    auto settings = standaloneVocalLane.load();
    settings.tempo = bpm;
    setStandaloneVocalLane (settings);
}
