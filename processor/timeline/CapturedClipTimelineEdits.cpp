// Moves and trims of a clip, and the timeline's side of undo and redo: clip ranges, which clips
// show, and the settings of a clip that is not loaded.

#include "processor/timeline/CapturedClipTimeline.h"

#include "processor/PluginProcessor.h"
#include "processor/timeline/WorkspaceUndoHistory.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace
{
namespace json = teqo::workspaceJson;
using Range = teqo::StandaloneClipRange;

constexpr const char* goneMessage = "This clip is no longer available.";
constexpr const char* busyMessage = "Wait for this clip's processing to finish.";

void setPosition (juce::ValueTree& state, const char* type, double seconds, double rate)
{
    auto position = state.getChildWithName (type);

    if (! position.isValid())
    {
        position = juce::ValueTree (type);
        state.appendChild (position, nullptr);
    }

    position.setProperty ("timeInSeconds", seconds, nullptr);
    position.setProperty ("timeInSamples", (juce::int64) std::llround (seconds * rate), nullptr);
}

void setPosition (juce::Optional<juce::AudioPlayHead::PositionInfo>& position, double seconds, double rate)
{
    auto info = position.hasValue() ? *position : juce::AudioPlayHead::PositionInfo();
    info.setTimeInSeconds (seconds);
    info.setTimeInSamples ((std::int64_t) std::llround (seconds * rate));
    position = info;
}

juce::String textOf (const juce::var& state, const char* key)
{
    return juce::JSON::toString (state[key]);
}
} // namespace

//==============================================================================
double CapturedClipTimeline::sourceLength (const Clip& clip)
{
    const auto rate = clip.rate > 0.0 ? clip.rate : 44100.0;
    const auto processed = clip.processed.read().getNumSamples();
    const auto source = clip.source.read().getNumSamples() / rate;
    return processed > 0 ? juce::jmax (source, clip.processedOffset + processed / rate) : source;
}

CapturedClipTimeline::Clip* CapturedClipTimeline::findSequence (std::uint64_t sequence) const
{
    for (const auto& clip : allClips)
        if (clip->sequence == sequence)
            return clip.get();

    return nullptr;
}

bool CapturedClipTimeline::edit (std::uint64_t sequence, const Range& before, const Range& after, juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! owner.isStandaloneMainProcessor())
        return false;

    if (owner.recordData.load() || owner.captureArmed.load() || owner.standaloneRecordStarting.load() || owner.standaloneStopRequested.load())
    {
        message = "Stop recording before moving or trimming clips.";
        return false;
    }

    if (json::isObject (owner.workspace.replacement()))
    {
        message = "Finish reviewing this change first.";
        return false;
    }

    // The range edit is an undo step of its own, never part of a page gesture.
    owner.commitWorkspaceEdit();
    saveActive();

    const std::scoped_lock hold (owner.processorMutex);
    auto* clip = findSequence (sequence);

    if (clip == nullptr || clip->hidden)
    {
        message = goneMessage;
        return false;
    }

    if (clip->worker != nullptr || clip->pendingParent.isNotEmpty())
    {
        message = busyMessage;
        return false;
    }

    const auto rate = owner.clipPositionSampleRate;
    const auto tolerance = 0.51 / rate;
    const auto epsilon = 0.1 / rate;
    const Range current { clip->start, clip->sourceStart, clip->duration, clip->trimmed };
    const auto near = [] (double a, double b, double within) { return std::abs (a - b) <= within; };

    if (! near (before.start, current.start, tolerance) || ! near (before.sourceStart, current.sourceStart, tolerance)
        || ! near (before.duration, current.duration, tolerance) || before.trimmed != current.trimmed)
    {
        message = "The clip changed. Try the edit again.";
        return false;
    }

    const auto fits = std::isfinite (after.start) && std::isfinite (after.sourceStart) && std::isfinite (after.duration) && after.start >= 0.0
                   && after.start <= 10'000'000.0 && after.sourceStart >= 0.0 && after.duration >= 1.0 / rate
                   && after.sourceStart + after.duration <= sourceLength (*clip) + tolerance
                   && (after.trimmed || (after.sourceStart == 0.0 && near (after.duration, current.duration, tolerance)));

    if (! fits)
    {
        message = "Keep the clip within its recorded audio.";
        return false;
    }

    for (const auto& other : allClips)
    {
        if (other.get() == clip || other->hidden || ! other->placed)
            continue;

        if (after.start < other->start + other->duration - tolerance && after.start + after.duration > other->start + tolerance)
        {
            message = "Move the clip into an empty part of the timeline.";
            return false;
        }
    }

    if (near (after.start, current.start, epsilon) && near (after.sourceStart, current.sourceStart, epsilon)
        && near (after.duration, current.duration, epsilon) && after.trimmed == current.trimmed)
        return true;

    const auto moveOnly = near (after.sourceStart, current.sourceStart, tolerance) && near (after.duration, current.duration, tolerance)
                       && after.trimmed == current.trimmed;

    auto state = teqo::processorState::decode (clip->state.getData(), (int) clip->state.getSize());

    if (! state.has_value())
        return false;

    state->setProperty ("standaloneClipSourceStart", after.sourceStart, nullptr);
    state->setProperty ("standaloneClipViewDuration", after.trimmed ? after.duration : -1.0, nullptr);
    setPosition (*state, "startPos", after.start, rate);
    setPosition (*state, "endPos", after.start + after.duration, rate);
    clip->state = teqo::processorState::encode (*state);

    clip->start = after.start;
    clip->sourceStart = after.sourceStart;
    clip->duration = after.duration;
    clip->trimmed = after.trimmed;

    if (clip == active)
    {
        owner.standaloneClipSourceStart = after.sourceStart;
        owner.standaloneClipViewDuration = after.trimmed ? after.duration : -1.0;
        owner.startPos.change ([&] (auto& position) { setPosition (position, after.start, rate); });
        setPosition (owner.endPos, after.start + after.duration, rate);
        owner.standaloneClipDuration = after.duration;
    }

    teqo::WorkspaceUndoHistory::Edit recorded;
    recorded.kind = teqo::WorkspaceUndoHistory::Edit::geometry;
    recorded.clipId = clip->id;
    recorded.label = moveOnly ? "Move clip" : "Trim clip";
    recorded.before = current.saved();
    recorded.after = after.saved();
    owner.undoHistory->record (std::move (recorded));

    owner.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    publish();
    return true;
}

//==============================================================================
bool CapturedClipTimeline::applyUndoGeometry (const juce::String& clipId, const juce::var& from, const juce::var& to, juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* clip = find (clipId);

    if (clip == nullptr)
        return false;

    const Range current { clip->start, clip->sourceStart, clip->duration, clip->trimmed };
    const auto a = Range::restore (from);
    const auto b = Range::restore (to);
    auto target = current;

    // Only what the edit changed goes back; later changes of the rest stay.
    if (a.start != b.start)
        target.start = b.start;

    if (a.sourceStart != b.sourceStart || a.duration != b.duration || a.trimmed != b.trimmed)
    {
        target.sourceStart = b.sourceStart;
        target.duration = b.duration;
        target.trimmed = b.trimmed;
    }

    return edit (clip->sequence, current, target, message);
}

bool CapturedClipTimeline::applyUndoVisibility (const juce::var& from, const juce::var& to, juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto idsOf = [] (const juce::var& list)
    {
        juce::StringArray ids;

        if (const auto* array = list.getArray())
            for (const auto& id : *array)
                ids.add (id.toString());

        return ids;
    };

    const auto hide = idsOf (from);
    const auto show = idsOf (to);

    for (const auto* ids : { &hide, &show })
    {
        for (const auto& id : *ids)
        {
            const auto* clip = find (id);

            if (clip == nullptr)
            {
                message = goneMessage;
                return false;
            }

            if (clip->worker != nullptr || clip->pendingParent.isNotEmpty())
            {
                message = busyMessage;
                return false;
            }
        }
    }

    saveActive();

    const std::scoped_lock hold (owner.processorMutex);

    if (owner.isStandaloneMainProcessor())
        owner.stopStandaloneClip();

    for (const auto& id : hide)
    {
        if (auto* clip = find (id))
        {
            clip->hidden = true;
            clip->keptForUndo = true;

            if (clip == active)
                active = nullptr;
        }
    }

    for (const auto& id : show)
        if (auto* clip = find (id))
            clip->hidden = false;

    auto* next = show.isEmpty() ? active : find (show[show.size() - 1]);
    active = nullptr;

    if (next == nullptr)
        for (auto it = allClips.rbegin(); it != allClips.rend() && next == nullptr; ++it)
            if (! (*it)->hidden)
                next = it->get();

    if (next != nullptr)
    {
        load (*next);
    }
    else
    {
        beginEmptySource();
    }

    splitPending.store (false);
    owner.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    publish();
    return true;
}

bool CapturedClipTimeline::applyUndoSettings (const juce::String& clipId, const juce::var& from, const juce::var& to, juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* clip = find (clipId);

    if (clip == nullptr || clip->hidden)
    {
        message = goneMessage;
        return false;
    }

    if (clip->worker != nullptr)
    {
        message = busyMessage;
        return false;
    }

    if (clip == active)
    {
        owner.applyWorkspaceEditState (from, to);
        saveActive();
    }
    else
    {
        const std::scoped_lock hold (owner.processorMutex);

        if (! teqo::WorkspaceUndoHistory::patchStoredState (clip->state, from, to))
            return false;

        const auto changed = [&] (const char* key) { return textOf (from, key) != textOf (to, key); };
        const auto valueOf = [&] (const char* key, const juce::var& fallback) { return to.hasProperty (key) ? to[key] : fallback; };

        if (changed ("standaloneClipTuning"))
            clip->tuning.amount = (float) (double) valueOf ("standaloneClipTuning", -1.0);

        if (changed ("standaloneClipTuningKey"))
            clip->tuning.key = (int) valueOf ("standaloneClipTuningKey", 0);

        if (changed ("standaloneClipTuningScale"))
            clip->tuning.scale = valueOf ("standaloneClipTuningScale", "chromatic").toString();

        if (changed ("blend"))
        {
            clip->blend = (float) (double) valueOf ("blend", 1.0);
            clip->gain.setTargetValue (clip->blend);
        }
    }

    updateTuning();
    publish();
    return true;
}
