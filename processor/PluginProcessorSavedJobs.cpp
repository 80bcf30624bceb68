// The work of the saved-job timer: resuming a cloud job that was running when the state was
// saved, and fetching a missing processed file again from the service.

#include "processor/PluginProcessor.h"

#include "ara/AraClipSynchronizerLink.h"
#include "cloud/JobHttp.h"
#include "cloud/ProcessingDevice.h"
#include "processor/capture/TakeFiles.h"
#include "processor/jobs/ProcessorJobAdapter.h"
#include "processor/results/ProcessedFileRecovery.h"
#include "utilities/ProcessorTimer.h"
#include "workspace/WorkspaceJson.h"

#include <mutex>

namespace
{
namespace json = teqo::workspaceJson;
using Processor = AudioPluginAudioProcessor;

constexpr int savedJobTimerMilliseconds = 1000;

// The saved-job timer's work, done by the processor itself.
struct ProcessorSavedJobWork final : teqo::SavedJobWork
{
    explicit ProcessorSavedJobWork (Processor& owner) : processor (owner) {}
    void resumeSavedCloudJob() override { processor.resumeSavedCloudJob(); }
    void recoverMissingProcessedFile() override { processor.recoverMissingProcessedFile(); }
    Processor& processor;
};

bool namesFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

bool takeUnderway (const Processor& processor)
{
    return processor.recordData.load() || processor.captureArmed.load() || processor.recordRequested.load()
        || processor.standaloneRecordStarting.load() || processor.dawTakeBeginPending.load();
}

bool processedAudioPresent (const Processor& processor)
{
    return processor.processedPlaced || processor.processedAvailable.load() || processor.processedBuffer.getNumSamples() > 0;
}

juce::var recoveryRecordOf (const Processor& processor)
{
    return processor.resultRecoveryRecords != nullptr ? processor.resultRecoveryRecords->record() : juce::var();
}

void setRecoveryRecord (Processor& processor, const juce::var& record)
{
    if (processor.resultRecoveryRecords != nullptr)
        processor.resultRecoveryRecords->setRecord (record);
}

bool recoveryEnabled (const Processor& processor)
{
    const auto enabled = processor.audioRecoverySetting["enabled"];
    return enabled.isBool() && (bool) enabled;
}

// The recorded length as the take buffer can give it; nothing when out of range.
std::optional<int> recordedLength (const Processor& processor)
{
    const auto length = processor.recordBufferLen.load();

    if (length < 0 || length > processor.recordBuffer.getNumSamples())
        return std::nullopt;

    return (int) length;
}

// A saved job that no resume will follow: the processing state that the load showed for it
// ends too. Any other phase belongs to a job of its own, which keeps it.
void dropSavedJob (Processor& processor)
{
    processor.savedCloudJobPending.store (false);
    const auto phase = processor.cloudJobPhase.load();

    if (phase == teqo::cloudJobPhase::resuming || phase == teqo::cloudJobPhase::cancelling)
    {
        processor.processing.store (false);
        processor.cloudJobPhase.store (teqo::cloudJobPhase::idle);
    }
}
} // namespace

//==============================================================================
std::unique_ptr<teqo::SavedJobWork> AudioPluginAudioProcessor::ownSavedJobWork()
{
    return std::make_unique<ProcessorSavedJobWork> (*this);
}

void AudioPluginAudioProcessor::setAccountAccess (const juce::String& accountName, const juce::String& accessToken)
{
    {
        const std::scoped_lock lock (cloudJobLock);
        accountAccessName = accountName;
        accountAccessToken = accessToken;
        unreachableRecoveryJobId.clear();
        unreachableRecoveryFailures = 0;
    }

    // One sign-in sets every copy of the token: the reports' and the policy timer's too.
    accountToken = accessToken;
    setAccessToken (accessToken);
}

void AudioPluginAudioProcessor::armSavedJobTimer()
{
    if (savedJobTimer == nullptr)
    {
        savedJobTimer = std::make_unique<teqo::ProcessorTimer> ([this]
        {
            if (savedJobWork != nullptr)
            {
                savedJobWork->resumeSavedCloudJob();
                savedJobWork->recoverMissingProcessedFile();
            }
        });
    }

    savedJobTimer->start (savedJobTimerMilliseconds);
}

//==============================================================================
void AudioPluginAudioProcessor::resumeSavedCloudJob()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* synchronizer = araClipSynchronizer.get();

    if (synchronizer != nullptr)
    {
        // Another processor owns this region's job.
        if (auto* owner = synchronizer->currentRegionOwner(); owner != nullptr && owner != synchronizer)
            return;

        if (isWorker() && ! synchronizer->activeTargetExists())
            return;
    }

    if (! savedCloudJobPending.load())
        return;

    if (uploadThread != nullptr && uploadThread->isThreadRunning())
        return;

    juce::String token;

    {
        const std::scoped_lock lock (cloudJobLock);
        token = cloudAccessToken;

        if (token.isEmpty() || token != accountAccessToken || token == lastResumeToken)
            return;
    }

    teqo::JobHandle handle;
    juce::var settings;

    {
        const std::scoped_lock lock (cloudJobLock);
        const auto& saved = savedCloudJob;
        const auto findable = teqo::AsyncJobClient::findable (saved.handle.jobId, saved.handle.requestId);

        // A job that cannot be found, of another clip, or of no known account is never resumed:
        // an account-less job must not be fetched with whoever is signed in now.
        if (! findable || saved.clipId != workspace.getClipId() || saved.account.isEmpty())
        {
            dropSavedJob (*this);
            return;
        }

        if (saved.account != accountAccessName)
        {
            processing.store (false);
            cloudJobPhase.store (teqo::cloudJobPhase::idle);
            statusMessage = "Sign in to the account that processed this clip to retrieve its job.";
            return;
        }

        handle = saved.handle;
        settings = json::copy (saved.settings);
    }

    // The region's worker resumes a job that passed these checks here first.
    if (isBoundToARA() && synchronizer != nullptr)
    {
        auto* target = synchronizer->processingTarget (true);

        if (target == nullptr || target == this)
            return;

        target->resumeSavedCloudJob();
        const auto phase = target->cloudJobPhase.load();
        cloudJobPhase.store (phase);
        cloudJobStartTime.store (target->cloudJobStartTime.load());
        processing.store (target->processing.load() || phase != teqo::cloudJobPhase::idle);
        return;
    }

    processing.store (true);
    lastResumeToken = token;

    auto adapter = std::make_shared<teqo::ProcessorJobAdapter> (*this, juce::JSON::toString (settings));
    uploadThread = teqo::UploadThread::resume (std::move (adapter), handle, settings, token);

    // The job stays saved for a later resume; only this attempt ends.
    if (! startCloudJobThread (*uploadThread))
    {
        cloudJobGeneration.fetch_add (1);
        processing.store (false);
        cloudJobPhase.store (teqo::cloudJobPhase::idle);
        statusMessage = teqo::jobClientText::startFailed;
        workspaceStateChanged.store (true);
    }
}

//==============================================================================
void AudioPluginAudioProcessor::recoverMissingProcessedFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto request = std::make_shared<teqo::ProcessedResultRecoveryRequest>();

    {
        const std::scoped_lock lock (processorMutex, cloudJobLock);

        if (! processedFileRecoveryNeeded.load() || processedFileRecoveryRunning.load())
            return;

        const auto record = teqo::savedResultRecovery (recoveryRecordOf (*this));

        if (record.isVoid() || record["clipId"].toString() != workspace.getClipId()
            || record["resultPath"].toString() != processedRecordingFilePath || namesFile (processedRecordingFilePath)
            || processedAudioPresent (*this))
        {
            processedFileRecoveryNeeded.store (false);
            return;
        }

        if (cloudAccessToken.isEmpty() || cloudAccessToken != accountAccessToken || record["account"].toString() != accountAccessName
            || processing.load() || savedCloudJobPending.load() || takeUnderway (*this) || audioRecoverySettingToken != cloudAccessToken)
            return;

        if (! recoveryEnabled (*this))
            return;

        if (! serviceConnection.available())
        {
            statusMessage = teqo::recoveryText::connectToRecover;
            return;
        }

        const auto length = recordedLength (*this);

        if (! length.has_value())
            return;

        request->record = record;
        request->accessToken = cloudAccessToken;
        request->sampleRate = clipPositionSampleRate;
        request->outputFolder = juce::File (teqo::getTeqoPath (teqo::inStandaloneProgram (wrapperType))).getChildFile ("Processed");
        request->boundToAra = isBoundToARA();
        request->renderOutputChannels = getTotalNumOutputChannels();
        request->jobGeneration = cloudJobGeneration.load();
        request->clipGeneration = takeGeneration.load();
        request->recoveryGeneration = recoveryGeneration.load();
        request->sourceAudio.setSize (recordBuffer.getNumChannels(), *length);

        for (int channel = 0; channel < recordBuffer.getNumChannels(); ++channel)
            request->sourceAudio.copyFrom (channel, 0, recordBuffer, channel, 0, *length);

        request->sourceSamples = *length;
        processedFileRecoveryRunning.store (true);
    }

    // The host's audio is read without our locks.
    if (request->boundToAra)
    {
        juce::String message;
        auto* synchronizer = araClipSynchronizer.get();

        if (synchronizer == nullptr || ! synchronizer->prepareRecoveryRequest (*request, message))
        {
            const std::scoped_lock lock (processorMutex, cloudJobLock);

            if (recoveryGeneration.load() == request->recoveryGeneration)
            {
                processedFileRecoveryRunning.store (false);

                if (message.isNotEmpty())
                {
                    processedFileRecoveryNeeded.store (false);
                    statusMessage = message;
                }
            }

            return;
        }
    }

    const std::scoped_lock lock (processorMutex, cloudJobLock);

    if (recoveryGeneration.load() == request->recoveryGeneration)
        processedFileRecoveryRunning.store (false);

    const auto& record = request->record;
    const auto current = recoveryRecordOf (*this);
    const auto length = recordedLength (*this);

    const auto stillFits = recoveryGeneration.load() == request->recoveryGeneration && cloudJobGeneration.load() == request->jobGeneration
                        && takeGeneration.load() == request->clipGeneration && processedFileRecoveryNeeded.load()
                        && request->accessToken == cloudAccessToken && cloudAccessToken == accountAccessToken
                        && cloudAccessToken == audioRecoverySettingToken && recoveryEnabled (*this)
                        && record["account"].toString() == accountAccessName && record["clipId"].toString() == workspace.getClipId()
                        && record["jobId"].toString() == current["jobId"].toString() && ! namesFile (processedRecordingFilePath)
                        && ! processedAvailable.load() && ! processing.load() && ! takeUnderway (*this)
                        && clipPositionSampleRate == request->sampleRate && length.has_value()
                        && teqo::sameRecoverySource (recordBuffer, *length, *request);

    if (! stillFits)
        return;

    setRecoveryRecord (*this, json::copy (record));
    processedFileRecoveryNeeded.store (false);
    processedFileRecoveryRunning.store (true);
    statusMessage = juce::String::fromUTF8 (teqo::recoveryText::recovering);

    auto adapter = std::make_shared<teqo::ProcessorJobAdapter> (*this, juce::String());
    const juce::WeakReference<AudioPluginAudioProcessor> weak (this);

    auto body = [request, adapter, weak, clock = recoveryClock] (teqo::UploadThread& thread)
    {
        const auto perform = teqo::makeJobRequestFunction (thread.httpClient(), true, [] { return teqo::processingDeviceToken(); },
                                                           [adapter] (bool reachable) { adapter->noteServiceConnection (reachable); });

        const auto exchange = [&perform] (const juce::String& url, const juce::String& method, const juce::String& headers, int timeoutMs)
        {
            return perform ({ url, {} }, method, headers, timeoutMs);
        };

        const auto complete = [weak] (std::shared_ptr<teqo::ProcessedResultRecoveryRequest> finished,
                                      std::shared_ptr<teqo::RecoveredProcessedFile> recovered, const juce::String& message)
        {
            auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

            if (messageManager == nullptr || messageManager->hasStopMessageBeenSent())
                return;

            juce::MessageManager::callAsync ([weak, finished, recovered, message]
            {
                auto* owner = weak.get();

                if (owner == nullptr || owner->recoveryGeneration.load() != finished->recoveryGeneration)
                    return;

                owner->processedFileRecoveryRunning.store (false);
                owner->acceptRecoveredProcessedFile (*finished, recovered, message);
            });
        };

        teqo::recoverCompletedFile (thread, std::move (*request), exchange, complete, clock);
    };

    recoveryThread = teqo::UploadThread::recovery (std::move (adapter), std::move (body));
    recoveryThread->start();
}

//==============================================================================
void AudioPluginAudioProcessor::activateProcessedFileRecovery (const juce::var& clip)
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const std::scoped_lock lock (processorMutex, cloudJobLock);

        recoveryGeneration.fetch_add (1);

        if (recoveryThread != nullptr)
            recoveryThread->signalThreadShouldExit();

        processedFileRecoveryRunning.store (false);
        unreachableRecoveryJobId.clear();
        unreachableRecoveryFailures = 0;

        const auto saved = teqo::savedResultRecovery (clip["resultRecovery"]);

        if (saved.isVoid())
        {
            setRecoveryRecord (*this, {});

            if (resultRecoveryRecords != nullptr)
                resultRecoveryRecords->rememberProcessedFile (json::idText (clip["jobId"]));
        }
        else
        {
            setRecoveryRecord (*this, saved);
        }

        const auto path = processedRecordingFilePath.get();
        const auto needed = json::isObject (recoveryRecordOf (*this)) && path.isNotEmpty() && ! namesFile (path)
                         && ! processedAudioPresent (*this);
        processedFileRecoveryNeeded.store (needed);

        if (! needed)
            return;

        armSavedJobTimer();
    }

    // Called without our locks: the recovery takes them itself, and its host preparation must
    // run without them.
    recoverMissingProcessedFile();
}

//==============================================================================
void AudioPluginAudioProcessor::acceptRecoveredProcessedFile (const teqo::ProcessedResultRecoveryRequest& request,
                                                              std::shared_ptr<teqo::RecoveredProcessedFile> recovered,
                                                              const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto& record = request.record;
    const auto hasAudio = recovered != nullptr && recovered->audio.getNumSamples() > 0;
    const auto hostMode = request.hasHostOriginalAudio && hasAudio;

    {
        const std::scoped_lock lock (processorMutex, cloudJobLock);
        const auto length = recordedLength (*this);

        const auto stale = request.recoveryGeneration != recoveryGeneration.load() || request.jobGeneration != cloudJobGeneration.load()
                        || request.clipGeneration != takeGeneration.load() || request.accessToken != cloudAccessToken
                        || cloudAccessToken != accountAccessToken || record["account"].toString() != accountAccessName
                        || audioRecoverySettingToken != cloudAccessToken || ! recoveryEnabled (*this)
                        || record["clipId"].toString() != workspace.getClipId()
                        || record["jobId"].toString() != recoveryRecordOf (*this)["jobId"].toString()
                        || record["sourcePath"].toString() != userRecordingFilePath
                        || record["resultPath"].toString() != processedRecordingFilePath || namesFile (processedRecordingFilePath)
                        || clipPositionSampleRate != request.sampleRate || processedAudioPresent (*this) || processing.load()
                        || takeUnderway (*this) || ! length.has_value() || ! teqo::sameRecoverySource (recordBuffer, *length, request);

        if (stale)
            return;

        if (! hasAudio)
        {
            const auto jobId = record["jobId"].toString();

            if (recovered != nullptr && recovered->serviceUnreachable)
            {
                noteServiceConnection (false);

                // Each failure may have cost a large download; after a few the user retries.
                if (jobId != unreachableRecoveryJobId)
                {
                    unreachableRecoveryJobId = jobId;
                    unreachableRecoveryFailures = 0;
                }

                if (++unreachableRecoveryFailures < maxUnreachableRecoveries)
                {
                    processedFileRecoveryNeeded.store (true);
                    armSavedJobTimer();
                }
            }

            statusMessage = message;
            return;
        }

        if (! hostMode)
        {
            const auto oldPath = record["resultPath"].toString();
            const auto newPath = recovered->file.getFullPathName();

            // No processed audio is present, so the audio thread does not read the buffer now.
            std::swap (processedBuffer, recovered->audio);
            processedGeneration.fetch_add (1);
            processedRecordingFilePath = newPath;
            processedPlaced = true;
            processedAvailable.store (true);

            if (recordBufferLen.load() == 0 && clipPositionSampleRate > 0.0)
                standaloneClipDuration = processedBuffer.getNumSamples() / clipPositionSampleRate;

            recovered->keepFile.store (true);

            auto updated = json::copy (record);

            if (auto* object = updated.getDynamicObject())
                object->setProperty ("resultPath", newPath);

            setRecoveryRecord (*this, updated);
            workspace.relinkLocalResult (record["jobId"].toString(), oldPath, newPath);

            confirmResultDelivery (record["jobId"].toString());

            statusMessage.clear();
            workspaceStateChanged.store (true);
            return;
        }
    }

    // Host mode: the synchroniser places the result on its region, without our locks.
    auto* synchronizer = araClipSynchronizer.get();

    if (synchronizer != nullptr && synchronizer->acceptRecoveredHistory (request, recovered))
    {
        const auto path = recovered->file.getFullPathName();
        const auto jobId = record["jobId"].toString();

        if (path == processedRecordingFilePath || path == workspaceJobClip (jobId)["resultPath"].toString())
            recovered->keepFile.store (true);

        confirmResultDelivery (jobId);

        statusMessage.clear();
        return;
    }

    if (recoveryGeneration.load() == request.recoveryGeneration)
        statusMessage = teqo::recoveryText::couldNotRecover;
}
