// Region workers: hidden processors that run one region's cloud job while the user's processor
// works on other regions, how a synchroniser mirrors a region another one holds and takes it
// back, and the main instance's retirement of idle workers and scan of saved jobs.

#include "processor/ara/AraClipSynchronizer.h"

#include "processor/PluginProcessor.h"
#include "processor/WorkerAccess.h"
#include "processor/ara/YourDocumentController.h"
#include "processor/jobs/CloudPreparationThread.h"
#include "utilities/ProcessorTimer.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr int workerBlockSize = 512;

bool threadRuns (const juce::Thread* thread)
{
    return thread != nullptr && thread->isThreadRunning();
}

bool busy (const AudioPluginAudioProcessor& p)
{
    return p.processing.load() || p.cloudJobPhase.load() != cloudJobPhase::idle;
}

// A worker with the owner's rates, before any state is loaded into it.
std::unique_ptr<AudioPluginAudioProcessor> newWorker (const AudioPluginAudioProcessor& origin)
{
    auto made = std::make_unique<AudioPluginAudioProcessor> (true);
    const auto rate = origin.getSampleRate();
    made->setRateAndBufferSizeDetails (rate, workerBlockSize);
    made->clipPositionSampleRate = rate;
    return made;
}
} // namespace

void AraClipSynchronizer::setLastActivityTime (double)
{
    changedAt = std::max (changedAt, clock()());
}

void AraClipSynchronizer::copyProcessingAccessTo (AudioPluginAudioProcessor& worker)
{
    copyProcessingAccess (processor, worker, WorkerAccess::newWorker);
}

AudioPluginAudioProcessor* AraClipSynchronizer::makeWorker (ara::PlaybackRegion* region, const juce::MemoryBlock& savedState)
{
    auto made = newWorker (processor);
    made->setStateInformation (savedState.getData(), (int) savedState.getSize());
    copyProcessingAccessTo (*made);

    auto* worker = made.get();
    worker->araClipSynchronizer = std::make_unique<AraClipSynchronizer> (*worker, *controller, region);
    controller->workerProcessors[region] = std::move (made);
    return worker;
}

AudioPluginAudioProcessor* AraClipSynchronizer::processingTarget (bool resumeJob)
{
    if (controller == nullptr || ! activeTargetExists() || heldByAnother (activeRegion) || controller->isHostEditingDocument())
        return nullptr;

    flushChanges();

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto tree = processorState::decode (state.getData(), (int) state.getSize());

    if (! tree.has_value())
        return nullptr;

    // The worker gets the audio itself, not the files.
    tree->setProperty ("userRecordingFilePath", juce::String(), nullptr);
    tree->setProperty ("processedRecordingFilePath", juce::String(), nullptr);
    const auto blob = processorState::encode (*tree);

    auto made = newWorker (processor);
    made->setStateInformation (blob.getData(), (int) blob.getSize());

    if (! resumeJob)
    {
        made->savedJobTimer.reset();
        made->savedCloudJobPending.store (false);
        made->processing.store (false);
        made->cloudJobPhase.store (cloudJobPhase::idle);
    }

    {
        // The main processor's mutex before the worker's.
        const std::scoped_lock hold (processor.processorMutex);
        const std::scoped_lock holdWorker (made->processorMutex);

        juce::AudioBuffer<float> take;
        take.makeCopyOf (processor.recordBuffer);
        std::swap (made->recordBuffer, take);
        made->recordBufferStorage.free();
        made->recordBufferLen.store (processor.recordBufferLen.load());
        made->processedBuffer.makeCopyOf (processor.processedBuffer);
        made->processedAvailable.store (processor.processedAvailable.load());
        made->processedPlaced = processor.processedPlaced;
        made->processedRecordingFilePath.set (processor.processedRecordingFilePath.get());
        made->userRecordingFilePath.set (processor.userRecordingFilePath.get());
        made->araClipDuration = processor.araClipDuration;
        made->araSourceStart = processor.araSourceStart;
        made->streamCaptureEnabled.store (processor.streamCaptureEnabled.load());
    }

    copyProcessingAccessTo (*made);

    auto* worker = made.get();
    auto* region = target.region;
    controller->workerProcessors[region] = std::move (made);

    auto held = std::make_unique<AraClipSynchronizer> (*worker, *controller, region);
    held->target = target;
    held->activeKey = activeKey;
    held->activePlacementKey = activePlacementKey;
    held->activeRegion = activeRegion;
    held->activeClipId = worker->workspace.getClipId();
    worker->araClipSynchronizer = std::move (held);

    pendingState.reset();
    return worker;
}

//==============================================================================
void AraClipSynchronizer::synchronizeOwner()
{
    juce::String status;
    const auto selected = selectedTarget (status);

    if (selected.region != nullptr)
        synchronizeOwner (selected);
}

bool AraClipSynchronizer::synchronizeOwner (const Target& given)
{
    if (controller == nullptr || given.region == nullptr)
        return false;

    auto adopt = [this, &given]
    {
        target = given;
        activeKey = given.key;
        activePlacementKey = given.placementKey;
        processor.araSourceStart = given.sourceStart;
        place (given.start);
    };

    auto* holder = holderOf (given.region);

    if (holder != nullptr && holder != static_cast<AraClipSynchronizerLink*> (this))
    {
        if (auto* held = dynamic_cast<AraClipSynchronizer*> (holder))
            held->flushChanges();

        auto clip = controller->savedClip (given.region);

        if (clip == nullptr)
            return true;

        auto& other = holder->owner();
        const auto holderBusy = busy (other);

        if (pendingState != clip->savedParams)
        {
            if (pendingState.isEmpty() || ! holderBusy)
            {
                juce::AudioBuffer<float> audio;

                if (! readOriginal (given, audio, 0.0))
                    return true;

                const auto wasRestoringOwner = restoringOwner;
                restoringOwner = true;
                auto restored = clip;
                const auto ok = restoreClip (restored, given, audio);

                if (ok && ! holderBusy)
                    adopt();

                restoringOwner = wasRestoringOwner;

                if (! ok)
                    return true;
            }
            else
            {
                const auto snapshot = other.workspace.snapshot();

                if (const auto* jobs = snapshot["jobs"].getArray())
                    for (const auto& job : *jobs)
                        processor.workspace.remember (job);

                // One job lock at a time: the holder's record is copied out, then stored.
                SavedCloudJob job;

                {
                    const std::scoped_lock lock (other.cloudJobLock);
                    job = other.savedCloudJob;
                    job.settings = workspaceJson::copy (other.savedCloudJob.settings);
                }

                {
                    const std::scoped_lock lock (processor.cloudJobLock);
                    auto& own = processor.savedCloudJob;
                    own.handle = job.handle;
                    own.settings = job.settings;
                    own.clipId = job.clipId;
                    own.account = job.account;
                    own.startedAt = job.startedAt;
                }

                if (job.handle.jobId.isNotEmpty() || job.handle.requestId.isNotEmpty())
                    processor.savedCloudJobPending.store (true);
            }

            pendingState = clip->savedParams;
            activeClipId = processor.workspace.getClipId();
            archiveSignature = {};
            activeClip.reset();
            publish();
        }

        const auto changed = holderBusy != processor.processing.load() || other.cloudJobPhase.load() != processor.cloudJobPhase.load()
                             || other.statusMessage != processor.statusMessage;
        processor.statusMessage = other.statusMessage;
        processor.processing.store (holderBusy);
        processor.cloudJobPhase.store (other.cloudJobPhase.load());
        processor.cloudJobStartTime.store (other.cloudJobStartTime.load());
        processor.cloudJobCancelPending.store (other.cloudJobCancelPending.load());

        if (changed)
            publish();

        if (holderBusy || threadRuns (other.uploadThread.get()) || threadRuns (other.cloudPreparationThread.get())
            || controller->activeSynchronizer != this || processor.workspace.replacement().isObject())
            return true;

        controller->regionOwners[given.region] = this;
        pendingState.reset();
        return false;
    }

    controller->regionOwners[given.region] = this;

    if (! pendingState.isEmpty())
    {
        // The owner mirrored this region so far: its clip comes back from the archive.
        const auto wasProcessing = processor.processing.load();
        auto clip = controller->savedClip (given.region);
        const auto wasRestoringOwner = restoringOwner;
        restoringOwner = true;
        juce::AudioBuffer<float> audio;

        if (clip != nullptr && readOriginal (given, audio, 0.0) && restoreClip (clip, given, audio))
        {
            activeClipId = processor.workspace.getClipId();
            activeClip.reset();
            archiveSignature = {};
            const auto jobWaits = processor.savedCloudJobPending.load();

            if (! jobWaits)
                adopt();

            if (wasProcessing && ! jobWaits && ! holdsProcessedAudio())
                processor.statusMessage = "Processing did not start. Your clip setup is ready to try again.";

            publish();
            restoringOwner = wasRestoringOwner;
        }
        else
        {
            // A job that cannot be brought back must not seem to run.
            processor.processing.store (false);
            processor.cloudJobPhase.store (cloudJobPhase::idle);
            activeKey = {};
            pendingState.reset();
            restoringOwner = wasRestoringOwner;
            return true;
        }
    }

    pendingState.reset();

    if (processor.savedCloudJobPending.load() && processor.savedJobTimer == nullptr)
        processor.armSavedJobTimer();

    return false;
}

//==============================================================================
void AraClipSynchronizer::retireIdleWorkers()
{
    if (controller == nullptr || processor.isWorker())
        return;

    auto& workers = controller->workerProcessors;

    for (auto entry = workers.begin(); entry != workers.end();)
    {
        auto* region = entry->first;
        auto& worker = static_cast<AudioPluginAudioProcessor&> (*entry->second);
        const auto reportsQueued = worker.eventReportPool != nullptr && worker.eventReportPool->getNumJobs() > 0;

        auto keep = busy (worker) || worker.savedCloudJobPending.load() || threadRuns (worker.uploadThread.get())
                    || threadRuns (worker.cloudPreparationThread.get()) || reportsQueued;

        if (! keep)
        {
            // Copied first: a main's restore may change the registry.
            std::vector<AraClipSynchronizer*> mains;

            for (const auto& [link, save] : controller->synchronizerRegistry)
                if (auto* main = dynamic_cast<AraClipSynchronizer*> (link); main != nullptr && ! main->processor.isWorker())
                    mains.push_back (main);

            for (auto* main : mains)
            {
                if (main->activeRegion != region || ! main->heldByAnother (region))
                    continue;

                main->synchronizeOwner (main->target);

                if (busy (main->processor))
                    keep = true;
            }
        }

        if (keep)
        {
            ++entry;
            continue;
        }

        if (worker.araClipSynchronizer != nullptr)
            if (auto* held = dynamic_cast<AraClipSynchronizer*> (worker.araClipSynchronizer.get()))
                held->flushChanges();

        // Taken out of the map before it goes, so nothing finds it half destroyed.
        auto going = std::move (entry->second);
        entry = workers.erase (entry);
        going.reset();
    }
}

void AraClipSynchronizer::scanForWorkers()
{
    if (controller == nullptr || processor.isWorker() || controller->activeSynchronizer != this)
        return;

    juce::String signInToken, accessToken, accountName;

    {
        const std::scoped_lock lock (processor.cloudJobLock);
        signInToken = processor.cloudAccessToken;
        accessToken = processor.accountAccessToken;
        accountName = processor.accountAccessName;
    }

    if (signInToken.isEmpty() || signInToken != accessToken)
        return;

    if (controller->restoreGeneration == scanGeneration && signInToken == scanAccount)
        return;

    scanGeneration = controller->restoreGeneration;
    scanAccount = signInToken;

    for (auto* region : assignedRegions())
    {
        if (controller->workerProcessors.count (region) != 0)
            continue;

        if (auto* holder = holderOf (region); holder != nullptr && holder != static_cast<AraClipSynchronizerLink*> (this)
                                              && holder->owner().processing.load())
            continue;

        const auto clip = controller->savedClip (region);

        if (clip == nullptr)
            continue;

        const auto state = processorState::decode (clip->savedParams.getData(), (int) clip->savedParams.getSize());

        if (! state.has_value())
            continue;

        const auto account = state->getProperty ("cloudJobAccount").toString();
        const auto carriesJob = state->getProperty ("cloudJobId").toString().isNotEmpty()
                                || state->getProperty ("cloudJobKey").toString().isNotEmpty();

        // A job of no known account is never resumed with whoever is signed in: its clip keeps
        // the job untouched.
        if (! carriesJob || account.isEmpty() || account != accountName)
            continue;

        makeWorker (region, clip->savedParams);
    }
}
} // namespace teqo
