#include "processor/timeline/CapturedClipTimeline.h"

#include "cloud/AudioResampler.h"
#include "processor/PluginProcessor.h"
#include "processor/WorkerAccess.h"
#include "workspace/ProcessorStateBlob.h"

#include <algorithm>
#include <cmath>
#include <utility>

CapturedClipTimeline::CapturedClipTimeline (AudioPluginAudioProcessor& ownerToUse)
    : clipFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo").getChildFile ("Captured clips")),
      owner (ownerToUse),
      timer ([this] { tick(); })
{
    JUCE_ASSERT_MESSAGE_THREAD
    timer.start (tickMilliseconds);
}

// The timer is declared last, so it stops before the clips and their workers go.
CapturedClipTimeline::~CapturedClipTimeline() = default;

//==============================================================================
CapturedClipTimeline::Clip* CapturedClipTimeline::find (const juce::String& id) const
{
    for (const auto& clip : allClips)
        if (clip->id == id)
            return clip.get();

    return nullptr;
}

juce::var CapturedClipTimeline::visibleIds() const
{
    juce::Array<juce::var> ids;

    for (const auto& clip : allClips)
        if (! clip->hidden)
            ids.add (clip->id);

    return ids;
}

double CapturedClipTimeline::endTime() const
{
    auto end = 0.0;

    for (const auto& clip : allClips)
        if (! clip->hidden && clip->placed)
            end = juce::jmax (end, clip->start + clip->duration);

    return end;
}

int CapturedClipTimeline::countedClips() const
{
    return (int) std::count_if (allClips.begin(), allClips.end(), [] (const auto& clip) { return ! clip->hidden || clip->worker != nullptr; });
}

void CapturedClipTimeline::eraseClips (const std::function<bool (const Clip&)>& shouldGo)
{
    const std::scoped_lock hold (owner.processorMutex);

    for (auto it = allClips.begin(); it != allClips.end();)
    {
        if (! shouldGo (**it))
        {
            ++it;
            continue;
        }

        jassert (it->get() != active);

        if (it->get() == captureOrigin)
            captureOrigin = nullptr;

        it = allClips.erase (it);
    }
}

//==============================================================================
std::unique_ptr<AudioPluginAudioProcessor> CapturedClipTimeline::makeWorker (const juce::MemoryBlock& savedState)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! teqo::processorState::decode (savedState.getData(), (int) savedState.getSize()).has_value())
        return nullptr;

    auto made = std::make_unique<AudioPluginAudioProcessor> (true);
    made->markClipWorker();

    const auto rate = teqo::isUsableSampleRate (owner.getSampleRate()) ? owner.getSampleRate() : owner.clipPositionSampleRate;
    made->setRateAndBufferSizeDetails (rate, workerBlockSize);
    made->clipPositionSampleRate = rate;
    made->setStateInformation (savedState.getData(), (int) savedState.getSize());
    teqo::copyProcessingAccess (owner, *made, teqo::WorkerAccess::newWorker);
    return made;
}

//==============================================================================
// Jobs on clip workers. The tick mirrors the active clip's worker into the owner.

AudioPluginAudioProcessor* CapturedClipTimeline::activeClipWorker()
{
    return active != nullptr ? active->worker.get() : nullptr;
}

std::optional<teqo::TimelineJobClip> CapturedClipTimeline::activeJobClip()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (active == nullptr)
        return std::nullopt;

    teqo::TimelineJobClip clip;
    clip.savedState = active->state;
    clip.hasWorker = active->worker != nullptr;
    clip.sourceStart = active->sourceStart;
    clip.duration = active->duration;
    clip.trimmed = active->trimmed;
    clip.resultSourceStart = active->processedOffset;
    clip.tuningAmount = active->tuning.amount;
    clip.tuningKey = active->tuning.key;
    clip.tuningScale = active->tuning.scale;
    clip.tunedSource = active->tunedSource;
    return clip;
}

void CapturedClipTimeline::clearActivePendingParent()
{
    if (active != nullptr)
        active->pendingParent = {};
}

void CapturedClipTimeline::installActiveWorker (std::unique_ptr<AudioPluginAudioProcessor> worker)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (active != nullptr);

    if (active == nullptr)
        return;

    active->workerStarted = true;
    active->worker = std::move (worker);
    // The hand-over mirrors the new worker's start at once.
    mirroringWorker = true;
}

//==============================================================================
// Takes

void CapturedClipTimeline::beginCapture()
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const std::scoped_lock hold (owner.processorMutex);
        editBefore = visibleIds();
        captureOrigin = active;
        splitPending.store (true);
        active = nullptr;
    }

    // The new source starts without the job state of the clip that was loaded: timeline clips
    // run their jobs on workers.
    owner.processing.store (false);
    owner.cloudJobPhase.store (teqo::cloudJobPhase::idle);
    owner.cloudJobStartTime.store (0.0);
    owner.cloudJobCancelPending.store (false);
    owner.savedCloudJobPending.store (false);
    owner.savedJobTimer.reset();
    mirroringWorker = false;

    const std::scoped_lock jobHold (owner.cloudJobLock);
    owner.savedCloudJob = {};
}

void CapturedClipTimeline::restoreEmptyCapture()
{
    JUCE_ASSERT_MESSAGE_THREAD

    splitPending.store (false);
    editBefore = juce::var();
    reloadAfterAbandonedTake();

    owner.statusMessage = owner.isStandaloneMainProcessor() ? "No audio was recorded. Your clips have been kept."
                                                            : "Move the playhead outside existing audio, or turn on Overdub.";
}

bool CapturedClipTimeline::discardRunningTake()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! owner.isStandaloneMainProcessor() || ! owner.recordData.load())
        return false;

    // Stopped without the finish that would store it; the take's file is never written.
    owner.standaloneStopRequested.store (false);
    owner.standaloneTakeMode = false;
    owner.enableRecording (false, false);

    // The new source forgets the take's origin; nothing removed a clip meanwhile.
    auto* origin = captureOrigin;
    beginEmptySource();
    captureOrigin = origin;

    // Nothing on the timeline changed: no edit to record, no clip to cut.
    splitPending.store (false);
    editBefore = juce::var();
    reloadAfterAbandonedTake();
    publish();
    return true;
}

void CapturedClipTimeline::beginEmptySource()
{
    owner.beginWorkspaceSource (false, false);
    juce::AudioBuffer<float> released;

    {
        const teqo::AudioThreadGate::Replacement replacing (owner.clipAudioGate);
        std::swap (owner.processedBuffer, released);
        owner.processedGeneration.fetch_add (1);
        owner.recordBufferLen.store (0);
        owner.processedAvailable.store (false);
        owner.startPos.reset();
        owner.endPos.reset();
    }

    owner.standaloneClipDuration = 0.0;
    owner.processedPlaced = false;
}

void CapturedClipTimeline::reloadAfterAbandonedTake()
{
    auto* next = captureOrigin != nullptr && ! captureOrigin->hidden ? captureOrigin : nullptr;

    if (next == nullptr)
    {
        const auto firstVisible = std::find_if (allClips.begin(), allClips.end(), [] (const auto& clip) { return ! clip->hidden; });
        next = firstVisible != allClips.end() ? firstVisible->get() : nullptr;
    }

    if (next != nullptr)
    {
        load (*next);
        return;
    }

    const std::scoped_lock hold (owner.processorMutex);
    active = nullptr;
}

//==============================================================================
// The saved state

juce::ValueTree CapturedClipTimeline::saveClips (const juce::String& workspaceClipId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // What a reload reads must name files that hold each clip's audio.
    retryUnwrittenClips();

    juce::ValueTree tree ("capturedClips");
    tree.setProperty ("version", 2, nullptr);
    tree.setProperty ("nextTake", (juce::int64) (clipCounter + 1), nullptr);
    tree.setProperty ("selected", active != nullptr ? active->id : workspaceClipId, nullptr);

    for (const auto& clip : allClips)
    {
        if (clip->hidden && clip->keptForUndo && clip->worker == nullptr && clip->pendingParent.isEmpty())
            continue;

        if (clip->worker != nullptr)
            saveState (*clip->worker, *clip);

        juce::ValueTree child ("clip");
        child.setProperty ("id", clip->id, nullptr);
        child.setProperty ("name", clip->name, nullptr);
        child.setProperty ("start", clip->start, nullptr);
        child.setProperty ("duration", clip->duration, nullptr);
        child.setProperty ("hidden", clip->hidden, nullptr);
        child.setProperty ("pendingParent", clip->pendingParent, nullptr);
        child.setProperty ("parentOffset", clip->parentOffset, nullptr);
        // The memory block's own base-64 form ("<bytes>.<data>"), which session files check.
        child.setProperty ("state", clip->state.toBase64Encoding(), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void CapturedClipTimeline::retryUnwrittenClips()
{
    auto stillUnwritten = false;

    for (const auto& clip : allClips)
        if (clip->unwritten && ! writeClipFiles (*clip))
            stillUnwritten = true;

    if (stillUnwritten)
        owner.statusMessage = unwrittenMessage;
    else if (owner.statusMessage == unwrittenMessage)
        owner.statusMessage.clear();
}
