// The standalone program's source tuning: the global tuning and the current take's own, each
// change one undoable edit, and the bypass that lets the user hear the untuned source.

#include "processor/PluginProcessor.h"
#include "processor/timeline/CapturedClipTimeline.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace
{
bool knownScale (const juce::String& scale)
{
    return scale == "chromatic" || scale == "maj" || scale == "min";
}
} // namespace

bool AudioPluginAudioProcessor::setSourceTuning (float amount, bool global, int key, const juce::String& scale)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (key < -1 || key > 11 || (scale.isNotEmpty() && ! knownScale (scale)) || ! isStandaloneMainProcessor() || ! std::isfinite (amount)
        || recordData.load() || standaloneRecordStarting.load() || standaloneStopRequested.load())
        return false;

    // An armed take waits for its start with whatever tuning the user sets meanwhile.
    if (! captureArmed.load())
    {
        if (teqo::workspaceJson::isObject (workspace.replacement()))
            return false;

        const auto activeHasWorker = captureTimeline != nullptr && captureTimeline->activeClipWorker() != nullptr;

        if (! global && (processing.load() || activeHasWorker || recordBufferLen.load() <= 0))
            return false;
    }

    {
        const ScopedWorkspaceEdit edit (*this, global ? "Change global tuning" : "Change clip tuning");
        const std::scoped_lock hold (processorMutex);

        sourceTuningBypass = false;
        const auto current = global ? sourceTuning.global() : sourceTuning.current();
        const auto chosenKey = key == -1 ? current.key : key;
        const auto chosenScale = scale.isEmpty() ? current.scale : scale;
        const auto settings = teqo::SourceTuningSettings::normalised (amount, chosenKey, chosenScale);

        if (global)
        {
            sourceTuning.standaloneGlobalTuning = settings.amount;
            sourceTuning.standaloneGlobalTuningKey = settings.key;
            sourceTuning.standaloneGlobalTuningScale = settings.scale;
            publishMonitorSettings();
        }
        else
        {
            sourceTuning.standaloneClipTuning = amount < 0.0f ? -1.0f : settings.amount;
            sourceTuning.standaloneClipTuningKey = settings.key;
            sourceTuning.standaloneClipTuningScale = settings.scale;
        }

        retainCapturedClip();

        if (auto* timeline = dynamic_cast<CapturedClipTimeline*> (captureTimeline.get()))
        {
            timeline->retryFailedTuning();
            timeline->updateTuning();
        }
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    return true;
}

void AudioPluginAudioProcessor::setSourceTuningBypass (bool bypass)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isStandaloneMainProcessor())
        return;

    const std::scoped_lock hold (processorMutex);
    sourceTuningBypass = bypass;
    clipBlendResetPending.store (true);
    outputResetPending.store (true);

    if (captureTimeline != nullptr)
        captureTimeline->updateTuning();
}

bool AudioPluginAudioProcessor::sourceTuningPlaybackPending()
{
    const std::scoped_lock hold (processorMutex);
    return isStandaloneMainProcessor() && captureTimeline != nullptr && captureTimeline->tuningResumePending();
}
