// The current clip record: how the processor describes the clip it holds, the local clip and
// result records made from it, and the replacement of the clip by a reopened one.

#include "processor/PluginProcessor.h"

#include "ara/AraTimelineViewShare.h"
#include "ara/AraTimelineViewport.h"
#include "processor/results/ClipReopening.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "utilities/HistoryIds.h"
#include "utilities/CheckedNumbers.h"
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

// The rate that positions are divided by: rates of 1 or less would blow up a duration.
double usableRate (double rate)
{
    return rate <= 1.0 ? 1.0 : rate;
}

bool isExistingFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

// A deep copy of a workspace field, read under the state's lock.
juce::var workspaceCopy (const teqo::PluginWorkspaceState& workspace, const juce::var& field)
{
    const std::scoped_lock lock (workspace.lock);
    return json::copy (field);
}
} // namespace

double AudioPluginAudioProcessor::standaloneViewDuration() const
{
    if (standaloneClipViewDuration >= 0.0)
        return standaloneClipViewDuration;

    const auto samples = juce::jmin ((std::int64_t) recordBuffer.getNumSamples(), recordBufferLen.load());
    return (double) juce::jmax ((std::int64_t) 0, samples) / usableRate (clipPositionSampleRate);
}

teqo::SourceTuningSettings AudioPluginAudioProcessor::sourceTuningSettings() const
{
    const teqo::SourceTuningRole role { wrapperType == wrapperType_Standalone, worker, isClipWorker(),
                                        isBoundToARA(), standaloneClipWorker.load() };
    return teqo::effectiveSourceTuning (role, sourceTuning);
}

double AudioPluginAudioProcessor::workspaceTranspose() const
{
    const auto transpose = workspace.getClone()["transpose"];

    if (transpose.isInt() || transpose.isInt64() || transpose.isDouble())
    {
        const auto semitones = (double) transpose;

        if (std::isfinite (semitones) && semitones >= -24.0 && semitones <= 24.0 && semitones == std::floor (semitones))
            return semitones;
    }

    return parameters.getRawParameterValue ("transpose")->load();
}

juce::var AudioPluginAudioProcessor::currentLocalClip() const
{
    const auto clipId = workspace.getClipId();
    const auto processedPath = processedRecordingFilePath.get();
    const auto rate = clipPositionSampleRate;

    // Audible duration: the visible part of a standalone clip, else the whole recording.
    const auto samples = juce::jmax ((std::int64_t) 0,
                                     juce::jmin ((std::int64_t) recordBuffer.getNumSamples(), recordBufferLen.load()));
    std::int64_t start = 0, end = samples;

    if (carriesStandaloneView() && rate > 0.0)
    {
        start = juce::jlimit ((std::int64_t) 0, samples, (std::int64_t) std::llround (standaloneClipSourceStart * rate));
        end = start + juce::jlimit ((std::int64_t) 0, samples - start, (std::int64_t) std::llround (standaloneViewDuration() * rate));
    }

    auto record = juce::DynamicObject::Ptr (new juce::DynamicObject());
    record->setProperty ("id", clipId);
    const auto sourcePath = userRecordingFilePath.get();
    record->setProperty ("sourcePath", sourcePath);
    record->setProperty ("name", sourcePath.isEmpty() ? juce::String ("Performance 1") : sourcePath.fromLastOccurrenceOf ("/", false, false));
    record->setProperty ("duration", (double) (end - start) / usableRate (rate));
    record->setProperty ("imported", workspaceImportedAudio.load());
    record->setProperty ("resultPath", holdsProcessedAudio() ? processedPath : juce::String());
    record->setProperty ("blend", (double) standaloneClipBlend.load());
    record->setProperty ("voice", voice.get());
    record->setProperty ("modelReference", workspaceCopy (workspace, workspace.modelReference));
    record->setProperty ("choir", workspaceCopy (workspace, workspace.choir));
    record->setProperty ("harmonyStack", workspaceCopy (workspace, workspace.harmonyStack));
    record->setProperty ("cleanup", workspaceCopy (workspace, workspace.cleanup));
    workspace.publishSourceCleanup (*record);
    teqo::copyProcessingQuality (*record, workspace.getProcessingQuality());
    record->setProperty ("group", workspace.getGroup());
    record->setProperty ("clone", workspace.getClone());
    record->setProperty ("cps", cps);
    record->setProperty ("transpose", workspaceTranspose());
    record->setProperty ("timing", (double) parameters.getRawParameterValue ("timing")->load());

    if (carriesStandaloneView())
    {
        record->setProperty ("standaloneClipSourceStart", standaloneClipSourceStart);
        record->setProperty ("standaloneClipViewDuration", standaloneClipViewDuration);
        record->setProperty ("standaloneResultSourceStart", standaloneResultSourceStart);
        record->setProperty ("standaloneClipTuning", (double) sourceTuning.standaloneClipTuning);
        record->setProperty ("standaloneClipTuningKey", sourceTuning.standaloneClipTuningKey);
        record->setProperty ("standaloneClipTuningScale", sourceTuning.standaloneClipTuningScale);
        sourceTuningSettings().publishResult (*record);
    }

    const auto configured = workspaceCopy (workspace, workspace.configured);
    record->setProperty ("configured", configured.isVoid() ? juce::var (voice.isNotEmpty()) : configured);

    const auto result = workspace.resultSnapshot();
    record->setProperty ("resultVoice", result["resultVoice"]);
    record->setProperty ("resultSettings", result["resultSettings"]);
    record->setProperty ("resultJobId", result["resultJobId"].toString());
    record->setProperty ("inheritedHistoryJobs", workspaceCopy (workspace, workspace.inheritedHistoryJobs));

    if (((worker && ! isClipWorker()) || isBoundToARA()) && araSourceStart >= 0.0)
        record->setProperty ("araSourceStart", araSourceStart);

    // A missing processed file that waits for recovery keeps its path in the record.
    if (resultRecoveryRecords != nullptr)
    {
        const auto recovery = resultRecoveryRecords->record();

        if (recovery["clipId"].toString() == clipId && recovery["resultPath"].toString() == processedPath)
        {
            record->setProperty ("resultRecovery", recovery);
            record->setProperty ("resultPath", processedPath);
        }
    }

    if (startPosition.has_value())
    {
        auto startSeconds = 0.0;

        if (auto seconds = startPosition->getTimeInSeconds())
            startSeconds = *seconds;
        else if (auto position = startPosition->getTimeInSamples())
            startSeconds = (double) *position / usableRate (rate);

        record->setProperty ("startSeconds", startSeconds);
    }

    return juce::var (record.get());
}

void AudioPluginAudioProcessor::rememberLocalClip()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (captureArmed.load() || recordData.load() || dawTakeBeginPending.load() || processing.load()
        || recordBufferLen.load() == 0)
        return;

    if (! isExistingFile (userRecordingFilePath))
        return;

    workspace.rememberLocalClip (currentLocalClip());

    // The page's snapshot runs this at every publish: the merged history is read in place, under
    // the workspace lock, rather than copied; the lock is released before the result is recorded.
    static const juce::Identifier settingsKey ("settings"), clipIdKey ("clipId"), stateKey ("state"), previewKey ("preview");
    juce::String matchingJob;
    {
        const std::scoped_lock hold (workspace.lock);
        const auto& clipId = workspace.clipId;

        for (const auto& job : workspace.historyJobs())
        {
            if (job[clipIdKey].toString() != clipId || job[stateKey].toString() != "succeeded" || (bool) job[previewKey])
                continue;

            const auto settings = job[settingsKey];

            const auto jobVoice = json::firstOf (settings, { "nativeVoice", "voice" }).toString();
            const auto transpose = json::numberFromText (json::firstOf (settings, { "transpose", "key" }, 0));
            const auto timing = json::numberFromText (json::firstOf (settings, { "timing" }, 0));

            if (workspace.matchesResultSettings (jobVoice, transpose, timing, teqo::SourceTuningSettings::fromResult (settings)))
            {
                matchingJob = job["id"].toString();
                break;
            }
        }
    }

    if (matchingJob.isNotEmpty())
        rememberJobResult (matchingJob);
}

void AudioPluginAudioProcessor::rememberJobResult (const juce::String& jobId)
{
    if (jobId.isEmpty() || ! holdsProcessedAudio())
        return;

    const auto processedPath = processedRecordingFilePath.get();

    if (! isExistingFile (processedPath))
        return;

    if (resultRecoveryRecords != nullptr)
    {
        // The file is recorded as another job's result: it stays that job's.
        const auto recovery = resultRecoveryRecords->record();

        if (recovery["resultPath"].toString() == processedPath && recovery["jobId"].toString() != jobId)
            return;

        // First, so that the clip record of the local result carries the recovery record.
        resultRecoveryRecords->rememberProcessedFile (jobId);
    }

    workspace.rememberLocalResult (jobId, currentLocalClip());
}

juce::var AudioPluginAudioProcessor::storeAraTimelineView (const juce::var& view)
{
    teqo::AraTimelineViewport viewport;
    viewport.restore (view);
    const auto stored = viewport.isValid() ? viewport.save() : juce::var();

    {
        const juce::SpinLock::ScopedLockType lock (araTimelineViewLock);
        araTimelineView = stored;
    }

    return stored;
}

void AudioPluginAudioProcessor::shareAraTimelineView (const juce::var& stored)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (araTimelineViewShare != nullptr && araTimelineViewShare->sharesTimelineView())
        araTimelineViewShare->setSharedTimelineView (json::copy (stored));
}

std::uint64_t AudioPluginAudioProcessor::saveAraTimelineView (const juce::var& view)
{
    JUCE_ASSERT_MESSAGE_THREAD

    shareAraTimelineView (storeAraTimelineView (view));
    return ++araTimelineViewRevision;
}

void AudioPluginAudioProcessor::restoreAraTimelineView (const juce::var& view)
{
    // Stored at once, so that a save that follows reads it; shared on the message thread.
    const auto stored = storeAraTimelineView (view);
    ++araTimelineViewRevision;
    runOnMessageThread ([stored] (AudioPluginAudioProcessor& processor) { processor.shareAraTimelineView (stored); });
}

juce::var AudioPluginAudioProcessor::savedAraTimelineView() const
{
    juce::var stored;

    {
        const juce::SpinLock::ScopedLockType lock (araTimelineViewLock);
        stored = araTimelineView;
    }

    // Stored values are replaced whole, never edited, so the copy can be made unlocked.
    return json::copy (stored);
}

//==============================================================================
// Replacing the processor's clip with a reopened one (ClipReopening.h).
void AudioPluginAudioProcessor::replaceClip (juce::AudioBuffer<float> source, double sourceSeconds,
                                             juce::AudioBuffer<float> processed, bool resultLoaded, const juce::var& record)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto copy = record.clone();
    const auto rate = clipPositionSampleRate > 0.0 ? clipPositionSampleRate : 44100.0;

    const std::scoped_lock hold (processorMutex);

    if (takeUnderWay())
        return;

    // The audio thread leaves the clip alone from its next block on, and the running block is
    // waited for, until the new audio and positions are in.
    const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);

    const auto sourceLength = source.getNumSamples();
    std::swap (recordBuffer, source);
    recordBufferStorage.free();
    recordBufferLen.exchange (sourceLength);
    (isBoundToARA() ? araClipDuration : standaloneClipDuration) = sourceSeconds;
    std::swap (processedBuffer, processed);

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
    startPos.reset();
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
    cps = teqo::checkedInt (copy.getProperty ("cps", 0)).value_or (0);
}
