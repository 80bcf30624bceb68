// The processor's saved state: what the host, the standalone settings, a session file, a take
// and an archived clip store for the processor, and how it comes back.

#include "cloud/AsyncJobClient.h"
#include "cloud/AudioFileReading.h"
#include "processor/PluginProcessor.h"
#include "processor/capture/CaptureSpool.h"
#include "processor/jobs/CloudPreparationThread.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "utilities/ProcessorTimer.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/TransportPositionTree.h"
#include "workspace/TrustedMediaPaths.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace
{
namespace json = teqo::workspaceJson;
namespace saved = teqo::processorState;

juce::String jsonText (const juce::var& value)
{
    return juce::JSON::toString (value, false);
}

// A saved file path the load may use; anything else counts as a missing file.
juce::File trustedFile (const juce::String& path)
{
    return teqo::isTrustedMediaPath (path) ? juce::File (path) : juce::File();
}

bool existsAsFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}

juce::int64 modificationMillis (const juce::File& file)
{
    return existsAsFile (file) ? file.getLastModificationTime().toMilliseconds() : 0;
}
} // namespace

//==============================================================================
// Writing

juce::ValueTree AudioPluginAudioProcessor::savedCapturedClips()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A load from a host's thread hands its takes to the timeline by a posted call; until that
    // has run, the takes as loaded are the ones to save.
    if (capturedClipsRestorePending.load())
        if (auto loaded = capturedClipsForHostSaves(); loaded.isValid())
            return loaded;

    auto* timeline = dynamic_cast<teqo::CapturedClipsLink*> (ensureCaptureTimeline());

    if (timeline == nullptr)
        return emptyCapturedClips();

    auto clips = timeline->saveClips (workspace.getClipId());
    keepCapturedClipsForHostSaves (clips);
    return clips;
}

juce::ValueTree AudioPluginAudioProcessor::emptyCapturedClips() const
{
    juce::ValueTree clips ("capturedClips");
    clips.setProperty ("version", 2, nullptr);
    clips.setProperty ("nextTake", (juce::int64) 1, nullptr);
    clips.setProperty ("selected", workspace.getClipId(), nullptr);
    return clips;
}

juce::ValueTree AudioPluginAudioProcessor::capturedClipsForHostSaves() const
{
    const juce::SpinLock::ScopedLockType hold (capturedClipsLock);
    return capturedClipsCopy.createCopy();
}

void AudioPluginAudioProcessor::keepCapturedClipsForHostSaves (const juce::ValueTree& clips)
{
    auto copy = clips.createCopy();
    const juce::SpinLock::ScopedLockType hold (capturedClipsLock);
    std::swap (capturedClipsCopy, copy);
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The saved state holds the finished take, whatever thread the host saves on.
    finishDawCapture();

    // An armed take does not swap the take storage in while it is read here: it starts with a
    // later block.
    const teqo::AudioThreadGate::Reading reading (clipAudioGate);

    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    juce::ValueTree clips;

    if (isMainProcessor() && ! timelineTransfer)
    {
        if (onMessageThread)
        {
            if (auto* timeline = ensureCaptureTimeline())
                timeline->saveActive();

            clips = savedCapturedClips();
        }
        else
        {
            // The timeline belongs to the message thread: a host saving on its own thread gets
            // the takes as the message thread last saved or loaded them.
            clips = capturedClipsForHostSaves();

            if (! clips.isValid())
                clips = emptyCapturedClips();
        }
    }

    const std::scoped_lock jobLock (cloudJobLock);
    auto state = parameters.copyState();

    if (auto old = state.getChildWithName ("capturedClips"); old.isValid())
        state.removeChild (old, nullptr);

    // Every parameter entry carries its value, also one the framework has not flushed yet.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            auto entry = state.getChildWithProperty ("id", ranged->getParameterID());

            if (entry.isValid() && ! entry.hasProperty ("value"))
                entry.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        }
    }

    // The takes go before the transport positions, where a first save puts them, so a state
    // that is loaded and saved again keeps its order.
    if (clips.isValid())
    {
        auto index = -1;

        for (auto* type : { "startPos", "endPos" })
            if (const auto position = state.indexOf (state.getChildWithName (type)); position >= 0)
                index = index < 0 ? position : juce::jmin (index, position);

        state.addChild (clips, index, nullptr);
    }

    const auto set = [&state] (const char* name, const juce::var& value) { state.setProperty (name, value, nullptr); };
    const auto standaloneSave = isStandaloneMainProcessor() && ! timelineTransfer;
    const auto rate = clipPositionSampleRate > 0.0 ? clipPositionSampleRate : 44100.0;
    const auto lane = standaloneVocalLane.load();

    set ("userRecordingFilePath", userRecordingFilePath.get());
    set ("processedRecordingFilePath", processedRecordingFilePath.get());
    set ("workspaceImportedAudio", workspaceImportedAudio.load());
    set ("clipPositionSampleRate", clipPositionSampleRate);
    set ("standalonePlaybackVolume", (double) standalonePlaybackVolume.load());
    set ("standaloneBackingTrack", jsonText (standaloneBackingTrack));
    set ("standaloneVocalLane", jsonText (lane.state()));

    if (standaloneSave)
        set ("standaloneSessionTempo", (double) lane.tempo);

    set ("standaloneGlobalTuning", (double) sourceTuning.standaloneGlobalTuning);
    set ("standaloneClipTuning", (double) sourceTuning.standaloneClipTuning);
    set ("standaloneClipSourceStart", standaloneClipSourceStart);
    set ("standaloneClipViewDuration", standaloneClipViewDuration);
    set ("standaloneResultSourceStart", standaloneResultSourceStart);
    set ("standaloneGlobalTuningKey", sourceTuning.standaloneGlobalTuningKey);
    set ("standaloneGlobalTuningScale", sourceTuning.standaloneGlobalTuningScale);
    set ("standaloneClipTuningKey", sourceTuning.standaloneClipTuningKey);
    set ("standaloneClipTuningScale", sourceTuning.standaloneClipTuningScale);

    if (standaloneSave)
    {
        const auto playhead = standaloneTimelinePosition.load();
        set ("standaloneTimelinePosition", (double) (playhead < 1 ? 0 : playhead) / rate);
        set ("standaloneTimelineCue", (double) standaloneTimelineCue.load() / rate);
        set ("standaloneTimelineCueFollows", standaloneTimelineCueFollows.load());
        set ("standaloneTimelineCuePending", standaloneTimelineCuePending.load());
    }

    set ("libraryPreviewThroughDaw", libraryPreviewThroughDaw);
    set ("recordOverExistingClips", recordOverExistingClips.load());

    const auto wrapped = ! worker && ! isClipWorker() && wrapperType != wrapperType_Undefined;

    if (isBoundToARA() || wrapped)
        set ("araTimelineView", jsonText (savedAraTimelineView()));

    // Only a bare main instance made without a wrapper (a host scanning) leaves the notice out.
    if (worker || isClipWorker() || isBoundToARA() || wrapperType != wrapperType_Undefined)
        set ("processingNotice", saved::isTooLongNotice (processingNotice) ? juce::String() : processingNotice);

    set ("standaloneClipBlend", (double) standaloneClipBlend.load());
    set ("voice", voice.get());
    set ("cps", cps);

    if (onMessageThread)
        rememberLocalClip();

    set ("workspace", jsonText (workspace.savedState()));

    if (portraitCache == nullptr || ! onMessageThread)
    {
        // Without the cache the portrait a state was loaded with is kept as it came.
        if (! state.hasProperty ("resultPortrait"))
            set ("resultPortrait", "null");
    }
    else if (workspace.resultVoice().isNotEmpty() || holdsProcessedAudio())
    {
        set ("resultPortrait", jsonText (portraitCache->savedResult (workspace.resultDisplayName (voice))));
    }
    else
    {
        set ("resultPortrait", "null");
    }

    set ("processedFileRecovery", jsonText (resultRecoveryRecords != nullptr ? resultRecoveryRecords->record() : juce::var()));
    set ("cloneLocalReferences", cloneReferences.savedForm());

    set ("cloudJobId", savedCloudJob.handle.jobId);
    set ("cloudJobKey", savedCloudJob.handle.requestId);
    set ("cloudJobFingerprint", savedCloudJob.handle.fingerprint);
    set ("cloudJobTransportFlac", savedCloudJob.transportFlac);
    // The settings selection carries the account's secrets while the job runs; a saved state never does.
    set ("cloudJobSettings", jsonText (json::copyWithoutSecrets (savedCloudJob.settings)));
    set ("cloudJobClipId", savedCloudJob.clipId);
    set ("cloudJobAccount", savedCloudJob.account);
    set ("cloudJobStartedAt", savedCloudJob.startedAt);
    set ("cloudJobCancelPending", cloudJobCancelPending.load());

    const auto writePosition = [&state] (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, const char* type)
    {
        if (! position.hasValue())
            return;

        auto child = state.getChildWithName (type);

        if (! child.isValid())
        {
            child = juce::ValueTree (type);
            state.appendChild (child, nullptr);
        }

        writePositionInfoIntoValueTree (*position, child);
    };

    writePosition (startPos.get(), "startPos");
    writePosition (endPos, "endPos");

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

//==============================================================================
// Reading

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Monitoring goes off before the state is even looked at: whatever follows, the input must
    // not reach the speakers of a clip that is about to change.
    if (! timelineTransfer)
    {
        setStandaloneMonitoring (false);
    }

    auto decoded = saved::decode (data, sizeInBytes);

    if (! decoded.has_value())
        return;

    auto tree = std::move (*decoded);
    resetForLoad();

    const auto clips = tree.getChildWithName ("capturedClips");

    if (clips.isValid())
        tree.removeChild (clips, nullptr);

    saved::migrateParameters (tree);
    auto loaded = saved::read (tree, { isStandaloneMainProcessor(), timelineTransfer });

    restoreAraTimelineView (loaded.araTimelineView);

    // The host parameters take their values from the "PARAM" children.
    parameters.replaceState (tree);

    applyBlend (blendParameter->convertFrom0to1 (blendParameter->getValue()));
    workspaceStateChanged.store (true);
    raiseClipBlendReset();
    standaloneClipPlaying = false;

    {
        const std::scoped_lock hold (processorMutex);
        juce::AudioBuffer<float> released;

        {
            // The previous clip may be playing; the audio thread lets go of it first.
            const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);
            const auto used = (int) juce::jmin ((std::int64_t) recordBuffer.getNumSamples(), recordBufferLen.exchange (0));
            processedAvailable.store (false);
            processedPlaced = false;

            if (used > 0)
                recordBuffer.clear (0, used);

            std::swap (processedBuffer, released);
            processedGeneration.fetch_add (1);
        }
    }

    processingNotice = loaded.processingNotice;
    voice = loaded.voice;
    workspaceImportedAudio = loaded.importedAudio;

    if (loaded.playbackVolume.has_value())
        standalonePlaybackVolume.exchange (*loaded.playbackVolume);

    if (! timelineTransfer)
    {
        auto lane = teqo::VocalLaneSettings::from (loaded.vocalLane);

        if (loaded.sessionTempo.has_value())
            lane.tempo = *loaded.sessionTempo;

        {
            const std::scoped_lock hold (processorMutex);
            standaloneVocalLane.store (lane);
        }

        laneResetPending.store (true);

        // The standalone program reloads the track's audio in the background; elsewhere the
        // description stays so that the next save keeps the track.
        if (isStandaloneMainProcessor())
            restoreStandaloneBacking (loaded.backingTrack);
        else
            standaloneBackingTrack = loaded.backingTrack;

        sourceTuning.standaloneGlobalTuning = loaded.globalTuning;
        sourceTuning.standaloneGlobalTuningKey = loaded.globalTuningKey;
        sourceTuning.standaloneGlobalTuningScale = loaded.globalTuningScale;
        publishMonitorSettings();
    }

    sourceTuning.standaloneClipTuning = loaded.clipTuning;
    sourceTuning.standaloneClipTuningKey = loaded.clipTuningKey;
    sourceTuning.standaloneClipTuningScale = loaded.clipTuningScale;
    standaloneClipSourceStart = loaded.clipSourceStart;
    standaloneClipViewDuration = loaded.clipViewDuration;
    standaloneResultSourceStart = loaded.resultSourceStart;
    tunedSource.reset();

    libraryPreviewThroughDaw = loaded.libraryPreviewThroughDaw;
    recordOverExistingClips.exchange (loaded.recordOverExistingClips);
    cps = loaded.cps;

    workspace.restore (loaded.workspace);

    if (portraitCache != nullptr && ! loaded.resultPortrait.isVoid())
    {
        const auto displayName = workspace.resultDisplayName (voice);

        runOnMessageThread ([portrait = loaded.resultPortrait, displayName] (AudioPluginAudioProcessor& processor)
        {
            if (processor.portraitCache != nullptr)
                processor.portraitCache->restoreResult (portrait, displayName);
        });
    }

    cloneReferences.restore (loaded.cloneReferences);

    restoreSavedCloudJob (loaded);
    restorePositions (loaded);
    restoreClipAudio (loaded);

    if (isMainProcessor() && ! timelineTransfer)
    {
        // A host save on its own thread reads the loaded takes at once; the timeline, which
        // belongs to the message thread, takes them there, in the order of the loads.
        keepCapturedClipsForHostSaves (clips);
        capturedClipsRestorePending.store (true);

        runOnMessageThread ([clips, generation = stateGeneration.load()] (AudioPluginAudioProcessor& processor)
        {
            if (generation != processor.stateGeneration.load())
                return;

            processor.restorePendingCapturedClips (clips);
        });

        if (isStandaloneMainProcessor())
        {
            const auto rate = clipPositionSampleRate > 0.0 ? clipPositionSampleRate : 44100.0;
            standaloneTimelinePosition.exchange ((std::int64_t) std::round (loaded.timelinePosition * rate));
            standaloneTimelineCue.exchange ((std::int64_t) std::round (loaded.timelineCue * rate));
            standaloneTimelineCueFollows.exchange (loaded.timelineCueFollows);
            standaloneTimelineCuePending.exchange (loaded.timelineCuePending);
            standaloneClipPlaying = false;
        }
    }
}

void AudioPluginAudioProcessor::restorePendingCapturedClips (const juce::ValueTree& clips)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Taken once: by the posted restore, or first by a take that made the timeline before it ran.
    if (! capturedClipsRestorePending.exchange (false))
        return;

    if (auto* timeline = dynamic_cast<teqo::CapturedClipsLink*> (ensureCaptureTimeline()))
        timeline->restoreClips (clips);
}

void AudioPluginAudioProcessor::resetForLoad()
{
    if (! timelineTransfer && ! isBoundToARA())
    {
        runOnMessageThread ([] (AudioPluginAudioProcessor& processor)
        {
            if (auto* timeline = dynamic_cast<teqo::CapturedClipsLink*> (processor.captureTimeline.get()))
                timeline->pruneUndoClips();
        });
    }

    stateGeneration.fetch_add (1);
    finishDawCapture();

    if (! timelineTransfer)
    {
        resetStandaloneBacking();
    }

    // A request to finish a host take of the previous clip must find nothing to finish.
    takeGeneration.fetch_add (1);
    dawTakeBeginPending.exchange (false);
    dawTakeFinishPending.exchange (false);
    captureArmed.exchange (false);
    recordRequested.exchange (false);
    standaloneRecordStarting.exchange (false);
    stopCapturingAndLeaveAudioCallback();
    activeSpool.reset();

    // The previous clip's job ends here: its start timer, its preparation, upload and recovery
    // threads. The generations move first, so whatever those threads post on their way out is
    // stale, and nothing of theirs can land on the clip that is loaded next.
    savedJobTimer.reset();
    recoveryGeneration.fetch_add (1);
    cloudJobGeneration.fetch_add (1);
    cloudJobStartTimer.reset();

    {
        auto preparation = std::move (cloudPreparationThread);
        auto upload = std::move (uploadThread);
        auto recovery = std::move (recoveryThread);

        if (preparation != nullptr)
            preparation->signalThreadShouldExit();

        if (recovery != nullptr)
            recovery->signalThreadShouldExit();

        // Each waits for its thread; a job thread placing its result finishes that first.
        upload.reset();
        recovery.reset();
        preparation.reset();
    }

    processedFileRecoveryNeeded.exchange (false);
    processedFileRecoveryRunning.exchange (false);
    unreachableRecoveryJobId.clear();
    unreachableRecoveryFailures = 0;
    lastResumeToken.clear();
    cloudJobGeneration.fetch_add (1);
    savedCloudJobPending.exchange (false);
    statusMessage.clear();
    processing.exchange (false);
    cloudJobPhase.exchange (teqo::cloudJobPhase::idle);
    cloudJobStartTime.exchange (0.0);
}

void AudioPluginAudioProcessor::restoreSavedCloudJob (const saved::LoadedState& loaded)
{
    const std::scoped_lock jobLock (cloudJobLock);
    const auto workspaceClipId = workspace.getClipId();

    savedCloudJob.handle = { loaded.jobId, loaded.jobKey, loaded.jobFingerprint };
    savedCloudJob.transportFlac = loaded.jobTransportFlac;
    savedCloudJob.settings = loaded.jobSettings;
    savedCloudJob.clipId = loaded.jobClipId.value_or (workspaceClipId);
    savedCloudJob.account = loaded.jobAccount;
    savedCloudJob.startedAt = loaded.jobStartedAt;
    cloudJobCancelPending.exchange (loaded.jobCancelPending);

    // A job saved before its settings were: its record in the workspace still has them.
    if (! json::isObject (savedCloudJob.settings) && loaded.jobId.isNotEmpty())
    {
        const auto savedWorkspace = workspace.savedState();

        if (const auto* jobs = savedWorkspace["jobs"].getArray())
        {
            for (const auto& job : *jobs)
            {
                if (json::idText (job["id"]) == loaded.jobId)
                {
                    savedCloudJob.settings = saved::normaliseJobSettings (job["settings"]);
                    break;
                }
            }
        }
    }

    const auto findable = teqo::AsyncJobClient::findable (loaded.jobId, loaded.jobKey);

    savedCloudJobPending.exchange (findable && json::isObject (savedCloudJob.settings) && savedCloudJob.clipId == workspaceClipId);
}

void AudioPluginAudioProcessor::restorePositions (saved::LoadedState& loaded)
{
    // Worked out aside: the audio thread reads the positions, which go in with the gate held.
    auto start = startPos.get();
    auto end = endPos;

    if (loaded.startPosition.has_value())
        start = *loaded.startPosition;

    if (loaded.endPosition.has_value())
        end = *loaded.endPosition;

    auto savedRate = loaded.positionRate.value_or (clipPositionSampleRate);

    if (! loaded.positionRate.has_value())
    {
        auto changed = false;

        for (auto* position : { &start, &end })
            if (position->hasValue())
                changed = saved::forgetUnreliableSeconds (**position) || changed;

        // Such states counted positions in the rate of their recording.
        if (changed)
        {
            const auto recording = trustedFile (loaded.recordingPath);

            if (existsAsFile (recording))
                if (std::unique_ptr<juce::AudioFormatReader> reader { formatManager.createReaderFor (recording) })
                    savedRate = reader->sampleRate;
        }
    }

    for (auto* position : { &start, &end })
        if (position->hasValue())
            saved::convertPosition (**position, savedRate, clipPositionSampleRate);

    {
        const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);
        startPos = start;
        endPos = end;
    }

    if (start.hasValue())
        startPosition = *start;
}

void AudioPluginAudioProcessor::restoreClipAudio (const saved::LoadedState& loaded)
{
    // A path outside the product's folders and the session's media is never opened, but its
    // text stays: the next save keeps it, so a project moved between machines loses nothing.
    const auto recording = trustedFile (loaded.recordingPath);
    const auto processed = trustedFile (loaded.processedPath);
    userRecordingFilePath = loaded.recordingPath;
    processedRecordingFilePath = loaded.processedPath;

    const auto clipId = workspace.getClipId();

    if (resultRecoveryRecords != nullptr)
    {
        resultRecoveryRecords->setRecord (json::isObject (loaded.recovery) ? loaded.recovery : juce::var());

        if (! json::isObject (resultRecoveryRecords->record()) && processedRecordingFilePath.isNotEmpty())
        {
            const auto savedWorkspace = workspace.savedState();

            if (const auto* results = savedWorkspace["localResults"].getArray())
            {
                for (const auto& result : *results)
                {
                    if (result["resultPath"].toString() == processedRecordingFilePath && json::idText (result["id"]) == clipId)
                    {
                        resultRecoveryRecords->rememberProcessedFile (json::idText (result["jobId"]));
                        break;
                    }
                }
            }
        }
    }

    const auto rate = clipPositionSampleRate > 0.0 ? clipPositionSampleRate : 44100.0;

    // Decodes one of the clip's files at the clip's rate; on success hands the audio and the
    // file's length in seconds to `place`, with the audio thread kept out of its block.
    const auto decode = [&] (const juce::File& file, bool resultAudio, auto&& place)
    {
        juce::AudioBuffer<float> audio;
        double seconds = 0.0;

        if (! existsAsFile (file)
            || teqo::readStandaloneAudioFile (formatManager, file, rate, audio, seconds, -1.0, true, resultAudio, teqo::NeverCancel {}).failed())
            return;

        const std::scoped_lock hold (processorMutex);
        const teqo::AudioThreadGate::Replacement replacing (clipAudioGate);
        place (audio, seconds);
    };

    decode (recording, false, [this] (juce::AudioBuffer<float>& audio, double seconds)
    {
        std::swap (recordBuffer, audio);
        recordBufferStorage.free();
        recordBufferLen.exchange (recordBuffer.getNumSamples());
        (isBoundToARA() ? araClipDuration : standaloneClipDuration) = seconds;
    });

    decode (processed, true, [this] (juce::AudioBuffer<float>& audio, double)
    {
        std::swap (processedBuffer, audio);
        processedGeneration.fetch_add (1);
        processedPlaced = true;
        processedAvailable.exchange (true);
    });

    if (userRecordingFilePath.isNotEmpty() && processedRecordingFilePath.isNotEmpty())
    {
        const auto media = loaded.sessionMedia;
        const auto confirmed = (isStandaloneMainProcessor() || isClipWorker()) && json::isObject (media)
                            && media["sourcePath"].toString() == userRecordingFilePath
                            && media["resultPath"].toString() == processedRecordingFilePath;
        auto stale = false;

        if (existsAsFile (recording) && ! existsAsFile (processed))
            stale = true;
        else if (! confirmed)
        {
            const auto recordedAt = modificationMillis (recording);
            stale = existsAsFile (processed) ? modificationMillis (processed) < recordedAt : recordedAt > 0;
        }

        // The result was made from an earlier recording: it is not played, but its file stays.
        if (stale)
        {
            processedPlaced = false;
            processedAvailable.exchange (false);
        }
    }

    const auto record = resultRecoveryRecords != nullptr ? resultRecoveryRecords->record() : juce::var();
    const auto recoveryNeeded = json::isObject (record) && processedRecordingFilePath.isNotEmpty()
                             && ! existsAsFile (processed) && ! processedAvailable.load();
    processedFileRecoveryNeeded.exchange (recoveryNeeded);

    if (savedCloudJobPending.load())
    {
        processing.exchange (true);
        cloudJobPhase.exchange (cloudJobCancelPending.load() ? teqo::cloudJobPhase::cancelling : teqo::cloudJobPhase::resuming);
    }
    else if (recoveryNeeded)
    {
        processing.exchange (false);
        cloudJobPhase.exchange (teqo::cloudJobPhase::idle);
    }
    else
    {
        return;
    }

    juce::int64 startedAt = 0;

    {
        const std::scoped_lock jobLock (cloudJobLock);
        startedAt = savedCloudJob.startedAt;
    }

    const auto elapsed = startedAt > 0 ? juce::jmax (0.0, (double) (juce::Time::currentTimeMillis() - startedAt) * 0.001) : 0.0;
    cloudJobStartTime.exchange (juce::Time::getMillisecondCounterHiRes() * 0.001 - elapsed);

    armSavedJobTimer();
}
