// Workspace edits: the nestable brackets around every undoable change, the edit state they
// compare, the timeline's visibility edits, the vocal lane setters and the way into undo.

#include "ara/AraClipSynchronizerLink.h"
#include "processor/PluginProcessor.h"
#include "processor/timeline/CapturedClipTimeline.h"
#include "processor/timeline/WorkspaceUndoHistory.h"
#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/ProcessingQuality.h"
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
    auto* editor = getActiveEditor();

    // The message of an earlier refusal goes away with the next try.
    if (editor != nullptr && workspaceUndoMessage.isNotEmpty() && statusMessage == workspaceUndoMessage)
        statusMessage.clear();

    juce::String message;

    // A change still in a bracket becomes its own edit first, so an undo takes exactly that back.
    commitWorkspaceEdit();

    // A take the audio thread or the host has ended is still to be stored with its own edit.
    if (takeUnderWay())
    {
        message = "Stop recording before using Undo or Redo.";
    }
    else if (json::isObject (workspace.replacement()))
    {
        message = "Finish reviewing this change first.";
    }
    else
    {
        const auto edit = undoHistory->next (redo);

        if (! edit.has_value())
            return;

        const auto& from = redo ? edit->before : edit->after;
        const auto& to = redo ? edit->after : edit->before;
        const auto wasApplying = undoHistory->applying;
        undoHistory->applying = true;
        const auto applied = applyUndoEdit (*edit, from, to, message);

        if (applied)
        {
            undoHistory->advanced (redo, edit->sequence);

            if (takeView != nullptr)
                takeView->clipAudioChanged();
        }
        else if (message.isEmpty())
        {
            message = "This clip is no longer available.";
        }

        undoHistory->applying = wasApplying;
    }

    if (editor != nullptr && message.isNotEmpty())
    {
        workspaceUndoMessage = message;
        statusMessage = message;

        if (takeView != nullptr)
            takeView->clipAudioChanged();
    }
    else if (message.isEmpty())
    {
        workspaceUndoMessage.clear();
    }
}

bool AudioPluginAudioProcessor::applyUndoEdit (const Edit& edit, const juce::var& from, const juce::var& to, juce::String& message)
{
    auto* timeline = dynamic_cast<CapturedClipTimeline*> (captureTimeline.get());
    const auto standaloneMain = isStandaloneMainProcessor();

    switch (standaloneMain || edit.kind == Edit::visibility || edit.kind == Edit::geometry ? edit.kind : Edit::settings)
    {
        case Edit::visibility:
            return timeline != nullptr && timeline->applyUndoVisibility (from, to, message);

        case Edit::geometry:
            return timeline != nullptr && timeline->applyUndoGeometry (edit.clipId, from, to, message);

        case Edit::globalTuning:
        {
            const auto amount = to.hasProperty ("standaloneGlobalTuning") ? (float) (double) to["standaloneGlobalTuning"] : 0.0f;
            const auto key = to.hasProperty ("standaloneGlobalTuningKey") ? (int) to["standaloneGlobalTuningKey"] : 0;
            const auto scale = to.hasProperty ("standaloneGlobalTuningScale") ? to["standaloneGlobalTuningScale"].toString() : juce::String ("chromatic");
            return setSourceTuning (amount, true, key, scale);
        }

        case Edit::vocalLane:
            return setStandaloneVocalLane (teqo::VocalLaneSettings::from (to["vocalLane"]));

        case Edit::backing:
        {
            const auto fromBacking = from["backing"];
            const auto toBacking = to["backing"];

            // The same track: only what the edit changed goes back, on top of what it is now.
            if (json::isObject (toBacking) && fromBacking["id"].toString() == toBacking["id"].toString())
                return restoreStandaloneBacking (teqo::WorkspaceUndoHistory::patch (json::copy (standaloneBackingTrack), fromBacking, toBacking));

            return restoreStandaloneBacking (toBacking);
        }

        default:
            break;
    }

    if (timeline != nullptr)
        return timeline->applyUndoSettings (edit.clipId, from, to, message);

    if (araClipSynchronizer != nullptr)
        return araClipSynchronizer->applyUndoSettings (edit.clipId, from, to, message);

    if (edit.clipId != workspace.getClipId() || processing.load())
        return false;

    applyWorkspaceEditState (from, to);
    return true;
}

void AudioPluginAudioProcessor::applyWorkspaceEditState (const juce::var& from, const juce::var& to)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Only what the edit changed moves; later changes of everything else stay.
    const auto target = teqo::WorkspaceUndoHistory::patch (workspaceEditState(), from, to);
    const auto ws = target["workspace"];

    voice = target["voice"].toString();
    cps = target.hasProperty ("cps") ? (int) target["cps"] : 1;

    {
        const std::scoped_lock hold (workspace.lock);
        workspace.setProcessingQuality (ws);
        workspace.configured = ws["configured"];
        workspace.modelReference = teqo::modelReference (ws["modelReference"]);
        workspace.clone = teqo::cloneSettings (ws["clone"]);
        workspace.choir = teqo::choirSettings (ws["choir"]);
        workspace.group = teqo::groupSettings (ws["group"]);
        workspace.harmonyStack = teqo::harmonyStackSettings (ws["harmonyStack"]);
        workspace.cleanup = teqo::cleanupSettings (ws["cleanup"]);
        workspace.sourceCleanup = teqo::sourceCleanupSettings (ws["sourceCleanup"]);
        workspace.processingMode = ws["processingMode"].toString();
        workspace.recordedVocalQuote = teqo::recordedVocalQuote (ws["recordedVocalQuote"]);

        if (! json::isObject (workspace.presentation))
            workspace.presentation = juce::var (new juce::DynamicObject());

        if (const auto* page = ws["presentation"].getDynamicObject())
            for (const auto& property : page->getProperties())
                workspace.presentation.getDynamicObject()->setProperty (property.name, json::copy (property.value));

        workspace.presentation.getDynamicObject()->setProperty ("clipId", workspace.clipId);
        workspace.presentation = teqo::PluginWorkspaceState::filterPresentation (workspace.presentation, 0);
    }

    if (textOf (from, "standaloneClipTuning") != textOf (to, "standaloneClipTuning"))
        sourceTuning.standaloneClipTuning = target.hasProperty ("standaloneClipTuning") ? (float) (double) target["standaloneClipTuning"] : -1.0f;

    sourceTuning.standaloneClipTuningKey = target.hasProperty ("standaloneClipTuningKey") ? (int) target["standaloneClipTuningKey"] : 0;
    sourceTuning.standaloneClipTuningScale = target.hasProperty ("standaloneClipTuningScale") ? target["standaloneClipTuningScale"].toString()
                                                                                              : juce::String ("chromatic");
    sourceTuningBypass = false;

    for (const auto* id : listenedParameters)
    {
        if (textOf (from, id) == textOf (to, id))
            continue;

        if (auto* parameter = parameters.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) (double) target[id]));
            parameter->endChangeGesture();
        }
    }

    retainCapturedClip();
    workspaceStateChanged.store (true);
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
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
