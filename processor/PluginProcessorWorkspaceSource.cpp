// The start of a new workspace source: the clip in front of the user becomes a new clip
// before new source audio enters the processor.

#include "processor/PluginProcessor.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "workspace/CloneSettings.h"
#include "utilities/BoundedParsing.h"

#include <cmath>

namespace
{
// A deep copy through the JSON text, so that nothing of the stored value is shared.
juce::var deepCopy (const juce::var& value)
{
    return teqo::parseJson (juce::JSON::toString (value));
}

// The clip id written as 32 lowercase hexadecimal digits of a fresh version-4 UUID.
juce::String newClipId()
{
    return juce::Uuid().toString();
}

// The page keeps the clone panel of this clip open with a clone chosen: it survives the
// region change of an ARA host that has no take audio yet.
bool clonePanelOpenOnClip (const juce::var& presentation, const juce::String& clipId)
{
    if (presentation.getProperty ("clipId", {}).toString() != clipId)
        return false;
    if (! static_cast<bool> (presentation.getProperty ("panelOpen", false)))
        return false;

    const auto pendingVoice = presentation.getProperty ("pendingVoice", {});
    return pendingVoice.getProperty ("voice", {}).toString() == "Clone"
        || teqo::cloneSettings (pendingVoice.getProperty ("clone", {})).isObject();
}

// Rewrites the presentation's "clipId" and a wizard key that begins with the previous id
// and "|" to the new id; leaves a presentation of another clip alone.
void movePresentation (juce::var& presentation, const juce::String& previousId, const juce::String& newId)
{
    auto* object = presentation.getDynamicObject();
    if (object == nullptr || presentation.getProperty ("clipId", {}).toString() != previousId)
        return;

    object->setProperty ("clipId", newId);

    if (auto* wizard = presentation.getProperty ("wizard", {}).getDynamicObject())
    {
        const auto key = wizard->getProperty ("key").toString();
        if (key.startsWith (previousId + "|"))
            wizard->setProperty ("key", newId + key.substring (previousId.length()));
    }
}
} // namespace

void AudioPluginAudioProcessor::beginWorkspaceSource (bool keepSetup, bool keepPlayback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Close an open edit at once, whatever its nesting, so that the old clip's changes are
    // recorded as one edit. A timeline transfer keeps its edit and its take bookkeeping.
    if (! timelineTransfer)
    {
        commitWorkspaceEdit();

        if (captureTimeline != nullptr)
            captureTimeline->beginCapture();
    }

    resultRangeComplete.exchange (true);

    // Taken one after the other: a combined lock may try them in either order.
    const std::scoped_lock processorHold (processorMutex);
    const std::scoped_lock cloudJobHold (cloudJobLock);

    juce::String previousId;
    juce::var presentationCopy;
    {
        const std::scoped_lock workspaceHold (workspace.lock);
        previousId = workspace.clipId;
        presentationCopy = deepCopy (workspace.presentation);
    }

    const auto carrySetup = keepSetup
                         || (isBoundToARA() && recordBufferLen.load() == 0 && clonePanelOpenOnClip (presentationCopy, previousId));

    // Abandon a processed-file recovery: the new generation voids its late result.
    ++recoveryGeneration;
    processedFileRecoveryNeeded = false;
    processedFileRecoveryRunning = false;
    if (resultRecoveryRecords != nullptr)
        resultRecoveryRecords->setRecord ({});
    if (recoveryThread != nullptr)
        recoveryThread->signalThreadShouldExit();

    clearVocalPreview();
    workspaceImportedAudio = false;
    if (! (keepPlayback && isStandaloneMainProcessor()))
        stopStandaloneClip();

    juce::String newId;
    {
        const std::scoped_lock workspaceHold (workspace.lock);
        previousId = workspace.clipId;
        newId = newClipId();
        workspace.clipId = newId;
        workspace.inheritedHistoryJobs = juce::Array<juce::var>();
        workspace.resultJobId = {};
        workspace.preserveSetupFromClipId = carrySetup ? previousId : juce::String();
        workspace.recordedVocalQuote = juce::var();

        if (carrySetup)
        {
            movePresentation (workspace.presentation, previousId, newId);
        }
        else
        {
            workspace.configured = false;
            for (auto* part : { &workspace.clone, &workspace.choir, &workspace.group, &workspace.harmonyStack,
                                &workspace.cleanup, &workspace.sourceCleanup, &workspace.qualitySelection })
                *part = juce::var();
            workspace.processingMode = {};
        }

        workspace.storedResultVoice = juce::var();
        workspace.storedResultSettings = juce::var();
    }

    sourceTuning.standaloneClipTuning = -1.0f;
    sourceTuning.standaloneClipTuningKey = 0;
    sourceTuning.standaloneClipTuningScale = "chromatic";
    standaloneClipSourceStart = 0.0;
    standaloneClipViewDuration = -1.0;
    standaloneResultSourceStart = 0.0;
    sourceTuningBypass = false;
    tunedSource.reset();

    // The clone being prepared follows the recipe to the new clip.
    if (carrySetup && newId.isNotEmpty())
    {
        const juce::ScopedLock referencesHold (cloneReferences.lock);
        if (cloneReferences.draft.isObject() && cloneReferences.draftClipId == previousId)
            cloneReferences.draftClipId = newId;
    }

    setStandaloneClipBlend (1.0f);
    raiseClipBlendReset();

    userRecordingFilePath.clear();
    processedRecordingFilePath.clear();
}

void AudioPluginAudioProcessor::setStandaloneClipBlend (float blend)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! std::isfinite (blend))
        return;

    // A change made while a gesture is open (a drag, or a listener of this very change) joins it.
    const auto ownGesture = ! blendGestureOpen;
    if (ownGesture)
    {
        blendGestureOpen = true;
        blendParameter->beginChangeGesture();
    }

    blendParameter->setValueNotifyingHost (blendParameter->convertTo0to1 (juce::jlimit (0.0f, 1.0f, blend)));

    if (ownGesture)
    {
        blendParameter->endChangeGesture();
        blendGestureOpen = false;
    }
}
