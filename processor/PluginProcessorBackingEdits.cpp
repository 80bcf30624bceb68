// The user's edits of the standalone backing track: remove it, its volume, its place and trim,
// and the answer to its key suggestion, each one undoable edit.

#include "processor/PluginProcessor.h"
#include "processor/playback/BackingTrack.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace
{
namespace json = teqo::workspaceJson;
using Processor = AudioPluginAudioProcessor;

// Not the standalone main processor, a take captured or starting, or a change under review.
bool backingBlocked (const Processor& p)
{
    return ! p.isStandaloneMainProcessor() || p.recordData.load() || p.standaloneRecordStarting.load()
        || json::isObject (p.workspace.replacement());
}

juce::DynamicObject& backingObject (Processor& p)
{
    if (! json::isObject (p.standaloneBackingTrack))
        p.standaloneBackingTrack = juce::var (new juce::DynamicObject());

    return *p.standaloneBackingTrack.getDynamicObject();
}
} // namespace

void AudioPluginAudioProcessor::removeStandaloneBacking()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (backingBlocked (*this))
        return;

    {
        const ScopedWorkspaceEdit edit (*this, "Remove backing track");
        restoreStandaloneBacking (juce::var());
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void AudioPluginAudioProcessor::setStandaloneBackingVolume (float volume)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! std::isfinite (volume) || backingBlocked (*this))
        return;

    {
        const ScopedWorkspaceEdit edit (*this, "Change backing volume");
        const std::scoped_lock hold (processorMutex);
        const auto clamped = juce::jlimit (0.0f, 1.0f, volume);
        backingVolume.store (clamped);
        backingObject (*this).setProperty ("volume", clamped);
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

bool AudioPluginAudioProcessor::editStandaloneBacking (const juce::String& id, const teqo::StandaloneClipRange& before,
                                                       const teqo::StandaloneClipRange& after, juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto current = standaloneBackingAudio();

    if (! isStandaloneMainProcessor() || current == nullptr || current->id != id)
    {
        message = "This backing track is no longer available.";
        return false;
    }

    if (recordData.load() || standaloneRecordStarting.load() || recordRequested.load() || captureArmed.load() || backingLoading
        || json::isObject (workspace.replacement()))
    {
        message = "Finish recording or reviewing this change before editing the backing track.";
        return false;
    }

    const auto rate = clipPositionSampleRate;
    const auto stale = "The backing track changed. Try dragging again.";

    if (! std::isfinite (rate) || rate <= 0.0)
    {
        message = stale;
        return false;
    }

    const auto tolerance = 0.51 / rate;
    const auto epsilon = 0.01 / rate;
    const auto near = [] (const teqo::BackingTrackData& a, const teqo::BackingTrackData& b, double within)
    {
        return std::abs (a.start - b.start) <= within && std::abs (a.sourceStart - b.sourceStart) <= within
            && std::abs (a.end() - b.end()) <= within && a.trimmed == b.trimmed;
    };

    auto copy = std::make_shared<teqo::BackingTrackData> (*current);

    if (! copy->setRange (before) || ! near (*copy, *current, tolerance))
    {
        message = stale;
        return false;
    }

    if (! copy->setRange (after))
    {
        message = "Choose a valid backing track range.";
        return false;
    }

    if (near (*copy, *current, epsilon))
        return true;

    const auto trim = before.sourceStart != after.sourceStart || before.duration != after.duration;

    {
        const ScopedWorkspaceEdit edit (*this, trim ? "Trim backing track" : "Move backing track");
        std::shared_ptr<const teqo::BackingTrackData> released;

        {
            const std::scoped_lock hold (processorMutex);
            released = std::exchange (backingTrack, copy);
            publishBackingPlayback();
        }

        const auto state = copy->state();
        auto& object = backingObject (*this);

        for (const auto* key : { "start", "sourceStart", "duration", "trimmed" })
            object.setProperty (key, state[key]);
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    return true;
}

void AudioPluginAudioProcessor::respondStandaloneBackingKey (const juce::String& id, bool apply)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto current = standaloneBackingAudio();
    const auto decision = standaloneBackingTrack["keyDecision"];
    const auto pending = decision.isVoid() || decision.toString() == "pending";

    if (backingLoading || backingAnalysing || current == nullptr || current->id != id || ! current->analysis.has_value()
        || ! current->analysis->hasKeySuggestion() || ! pending || backingBlocked (*this))
        return;

    if (apply && ! setSourceTuning (sourceTuning.global().amount, true, current->analysis->key, current->analysis->scale))
        return;

    backingObject (*this).setProperty ("keyDecision", apply ? "applied" : "kept");
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}
