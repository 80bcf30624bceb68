// Replacing the processor's clip with a reopened one (ClipReopening.h).

#include "utilities/HistoryIds.h"
#include "processor/results/ClipReopening.h"
#include "processor/PluginProcessor.h"
#include "workspace/ChoirSettings.h"
#include "workspace/CleanupSettings.h"
#include "workspace/CloneSettings.h"
#include "workspace/GroupSettings.h"
#include "workspace/HarmonyStackSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/ProcessingQuality.h"

#include <cmath>

void AudioPluginAudioProcessor::replaceClip (juce::AudioBuffer<float> source, double sourceSeconds,
                                             juce::AudioBuffer<float> processed, bool resultLoaded, const juce::var& record)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto copy = record.clone();
    const auto rate = clipPositionSampleRate > 0.0 ? clipPositionSampleRate : 44100.0;

    const std::scoped_lock hold (processorMutex);
    waitForAudioBlockToEnd();

    const auto sourceLength = source.getNumSamples();
    recordBuffer = std::move (source);
    recordBufferStorage.free();
    recordBufferLen.exchange (sourceLength);
    (isBoundToARA() ? araClipDuration : standaloneClipDuration) = sourceSeconds;
    processedBuffer = std::move (processed);

    if (isStandaloneMainProcessor())
    {
        const auto clip = teqo::reopenedStandaloneClip (copy);
        sourceTuning.standaloneClipTuning = clip.tuning;
        sourceTuning.standaloneClipTuningKey = clip.tuningKey;
        sourceTuning.standaloneClipTuningScale = clip.tuningScale;
        standaloneClipSourceStart = clip.sourceStart;
        standaloneClipViewDuration = clip.viewDuration;
        standaloneResultSourceStart = clip.resultSourceStart;
        tunedSource.reset();
    }

    workspaceImportedAudio = static_cast<bool> (copy.getProperty ("imported", false));
    processedPlaced = resultLoaded;
    processedAvailable.exchange (resultLoaded);
    userRecordingFilePath = copy["sourcePath"].toString();
    processedRecordingFilePath = copy["resultPath"].toString();
    processingNotice.clear();
    startPos = {};
    endPos = {};

    const auto startSeconds = copy["startSeconds"];

    if ((startSeconds.isInt() || startSeconds.isInt64() || startSeconds.isDouble()) && std::isfinite ((double) startSeconds))
    {
        const auto seconds = (double) startSeconds;
        const auto startSample = (juce::int64) std::llround (seconds * rate);

        juce::AudioPlayHead::PositionInfo start, end;
        start.setTimeInSeconds (seconds);
        start.setTimeInSamples (startSample);
        end.setTimeInSeconds (seconds + sourceSeconds);
        end.setTimeInSamples (startSample + sourceLength);
        startPos = start;
        endPos = end;
    }

    {
        const std::scoped_lock stateLock (workspace.lock);
        workspace.clipId = copy["id"].toString();
        workspace.inheritedHistoryJobs = teqo::historyIds (copy["inheritedHistoryJobs"]);
        workspace.resultJobId = copy["resultJobId"].toString();
        workspace.preserveSetupFromClipId.clear();
        workspace.configured = static_cast<bool> (copy.getProperty ("configured", false));
        workspace.storedResultVoice = copy["resultVoice"];
        workspace.harmonyStack = teqo::harmonyStackSettings (copy["harmonyStack"]);
        workspace.cleanup = teqo::cleanupSettings (copy["cleanup"]);
        workspace.sourceCleanup = teqo::sourceCleanupSettings (copy["sourceCleanup"]);
        workspace.processingMode = teqo::vocalEnhance (copy) ? "enhance" : teqo::cleanOnly (copy) ? "clean_only" : "";
        workspace.recordedVocalQuote = teqo::recordedVocalQuote (copy["recordedVocalQuote"]);
        workspace.clone = teqo::cloneSettings (copy["clone"]);
        workspace.choir = teqo::choirSettings (copy["choir"]);
        workspace.group = teqo::groupSettings (copy["group"]);
        workspace.modelReference = teqo::modelReference (copy["modelReference"]);
        workspace.storedResultSettings = copy["resultSettings"];
    }

    voice = copy["voice"].toString();
    cps = (int) copy.getProperty ("cps", 0);
}
