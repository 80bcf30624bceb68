// Clip workers: the account access they run with, and the 100 ms tick that copies their jobs and
// results back into the owner and drops each worker once its job has ended.

#include "processor/timeline/CapturedClipTimeline.h"

#include "ara/AraArchivedClip.h"
#include "processor/EditorLinks.h"
#include "processor/PluginProcessor.h"
#include "processor/WorkerAccess.h"
#include "processor/jobs/CloudPreparationThread.h"
#include "utilities/HistoryIds.h"
#include "workspace/ProcessorStateBlob.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>
#include <utility>

namespace
{
namespace json = teqo::workspaceJson;
using Processor = AudioPluginAudioProcessor;

bool threadRuns (const juce::Thread* thread)
{
    return thread != nullptr && thread->isThreadRunning();
}

bool jobRuns (const Processor& worker)
{
    return worker.processing.load() || worker.cloudJobPhase.load() != teqo::cloudJobPhase::idle;
}

// Whether a thread of the worker's job still runs, or event reports it queued (the result's
// delivery among them) are still to reach the service: they would be cut short or dropped with
// the worker and its pool.
bool threadsOrReportsPending (const Processor& worker)
{
    const auto reportsQueued = worker.eventReportPool != nullptr && worker.eventReportPool->getNumJobs() > 0;

    return threadRuns (worker.uploadThread.get()) || threadRuns (worker.cloudPreparationThread.get())
        || threadRuns (worker.recoveryThread.get()) || worker.processedFileRecoveryRunning.load() || reportsQueued;
}

// Whether anything of the worker's job may still change what it holds or still has to reach
// the service. A saved job that waits for the account that started it keeps its worker, so that
// account's sign-in resumes it.
bool jobEnded (const Processor& worker, bool busy, bool workerStarted)
{
    return ! busy && workerStarted && ! worker.savedCloudJobPending.load() && ! threadsOrReportsPending (worker);
}
} // namespace

//==============================================================================
bool CapturedClipTimeline::anyWorkerWorking() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& clip : allClips)
        if (clip->worker != nullptr && (jobRuns (*clip->worker) || threadsOrReportsPending (*clip->worker)))
            return true;

    return false;
}

//==============================================================================
void CapturedClipTimeline::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock hold (owner.processorMutex);

    // A take on its way in owns the processor's clip and job state until it is stored.
    if (active != nullptr
        && (owner.recordData.load() || owner.dawTakeBeginPending.load() || owner.dawTakeFinishPending.load()
            || owner.hostTakeSourcePending.load() || owner.standaloneStopRequested.load()))
        return;

    // The backing track's loader reports through the processor's poll.
    owner.pollStandaloneBacking();
    updateTuning();

    auto activeHasWorker = false;
    auto dropped = false;

    // Clips appended meanwhile wait for the next tick; a load below never removes a clip.
    const auto count = allClips.size();

    for (size_t index = 0; index < count && index < allClips.size(); ++index)
    {
        auto& clip = *allClips[index];

        if (clip.worker == nullptr)
            continue;

        auto& worker = *clip.worker;
        teqo::copyProcessingAccess (owner, worker, teqo::WorkerAccess::refresh);

        const auto busy = jobRuns (worker);

        // Jobs and results merge by id, so merging again every tick changes nothing.
        const auto workerSnapshot = worker.workspace.snapshot();

        if (const auto* jobs = workerSnapshot["jobs"].getArray())
            for (const auto& job : *jobs)
                owner.workspace.remember (job);

        juce::String resultJobId;

        {
            const std::scoped_lock workerState (worker.workspace.lock);
            resultJobId = worker.workspace.resultJobId;
        }

        if (resultJobId.isNotEmpty())
            if (const auto result = worker.workspace.localResult (resultJobId); json::isObject (result))
                owner.workspace.rememberSharedLocalResult (result);

        if (&clip == active)
        {
            activeHasWorker = true;
            mirroringWorker = true;

            // One job lock at a time: the worker's record is copied out, then stored.
            teqo::SavedCloudJob job;

            {
                const std::scoped_lock workerJob (worker.cloudJobLock);
                job = worker.savedCloudJob;
                job.settings = json::copy (worker.savedCloudJob.settings);
            }

            {
                const std::scoped_lock ownerJob (owner.cloudJobLock);
                owner.savedCloudJob = std::move (job);
            }

            owner.processing.store (worker.processing.load());
            owner.cloudJobPhase.store (worker.cloudJobPhase.load());
            owner.cloudJobStartTime.store (worker.cloudJobStartTime.load());
            owner.cloudJobCancelPending.store (worker.cloudJobCancelPending.load());
            owner.statusMessage = worker.statusMessage;
        }

        if (! jobEnded (worker, busy, clip.workerStarted))
            continue;

        saveState (worker, clip);
        copyAudio (worker, clip);

        if (clip.hidden)
            handResultToPieces (clip);

        clip.workerStarted = false;
        clip.worker.reset();
        dropped = true;

        if (&clip == active)
        {
            activeHasWorker = false;
            load (clip);
        }
    }

    // The job shown belonged to a clip that is no longer active, or has ended: nothing runs.
    if (! activeHasWorker && std::exchange (mirroringWorker, false))
    {
        owner.processing.store (false);
        owner.cloudJobPhase.store (teqo::cloudJobPhase::idle);
        owner.cloudJobStartTime.store (0.0);
        owner.cloudJobCancelPending.store (false);
    }

    if (! dropped)
        return;

    // Failed takes and finished parents that no edit can bring back go.
    eraseClips ([this] (const Clip& clip) { return clip.hidden && ! clip.keptForUndo && clip.worker == nullptr && &clip != active; });

    owner.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));

    if (auto* editor = teqo::accountRefreshOf (owner))
        editor->refreshAccountAfterJob();

    publish();
}

void CapturedClipTimeline::handResultToPieces (Clip& parent)
{
    if (active != nullptr)
        saveActive();

    const auto result = parent.worker->workspace.resultSnapshot();
    const auto parentAudio = parent.processed.read();
    const auto hasResult = parentAudio.getNumSamples() > 0;

    for (const auto& piece : allClips)
    {
        auto& clip = *piece;

        if (clip.pendingParent != parent.id || clip.pendingParent.isEmpty())
            continue;

        if (hasResult)
            givePieceItsResult (parent, clip, result);

        clip.pendingParent = {};

        if (&clip == active)
            load (clip);
    }
}

void CapturedClipTimeline::givePieceItsResult (const Clip& parent, Clip& piece, const juce::var& result)
{
    auto decoded = teqo::processorState::decode (piece.state.getData(), (int) piece.state.getSize());

    {
        const std::scoped_lock hold (owner.processorMutex);
        const auto rate = parent.rate;
        const auto from = (int) std::llround ((piece.start - parent.start) * rate);
        const auto length = (int) std::llround (piece.duration * rate);
        const auto hadResult = piece.processed.read().getNumSamples() > 0;

        piece.processed = slice (parent.processed.read(), from, length);
        piece.processedOffset = 0.0;
        piece.resultName = parent.resultName;
        piece.audioRevision = nextAudioRevision();

        if (! hadResult)
        {
            piece.blend = parent.blend;

            // Directly without a ramp length; a target it already has changes nothing.
            piece.gain.setTargetValue (piece.blend);

            if (decoded.has_value())
            {
                auto entry = decoded->getChildWithProperty ("id", "blend");

                if (entry.isValid())
                    entry.setProperty ("value", piece.blend, nullptr);

                decoded->setProperty ("standaloneClipBlend", piece.blend, nullptr);
            }
        }
    }

    if (! decoded.has_value())
        return;

    auto workspace = teqo::processorState::jsonProperty (*decoded, "workspace", "{}");

    if (! json::isObject (workspace))
        workspace = juce::var (new juce::DynamicObject());

    auto* object = workspace.getDynamicObject();

    if (const auto* members = result.getDynamicObject())
        for (const auto& member : members->getProperties())
            object->setProperty (member.name, json::copy (member.value));

    auto inherited = teqo::historyIds (object->getProperty ("inheritedHistoryJobs"));
    const auto jobId = result["resultJobId"];

    if (auto* ids = inherited.getArray(); ids != nullptr && jobId.toString().isNotEmpty() && ! ids->contains (jobId))
        ids->add (jobId);

    object->setProperty ("inheritedHistoryJobs", inherited);
    decoded->setProperty ("workspace", juce::JSON::toString (workspace, true), nullptr);
    const auto replaced = std::exchange (piece.state, teqo::processorState::encode (*decoded));

    // A piece whose files cannot be written keeps its audio and state in memory, marked, and
    // its earlier files stay; once the new ones are written nothing names those any more.
    if (writeClipFiles (piece))
        teqo::araDiscardClipFiles (replaced, clipFolder);
}
