#include "processor/timeline/CapturedClipTimeline.h"

#include "cloud/AudioResampler.h"
#include "processor/PluginProcessor.h"
#include "workspace/ProcessorStateBlob.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Sets the processor's timelineTransfer while the timeline moves state in or out of it.
class ScopedTimelineTransfer
{
public:
    explicit ScopedTimelineTransfer (AudioPluginAudioProcessor& processorToFlag)
        : processor (processorToFlag), previous (processorToFlag.timelineTransfer)
    {
        processor.timelineTransfer = true;
    }

    ~ScopedTimelineTransfer() { processor.timelineTransfer = previous; }

    ScopedTimelineTransfer (const ScopedTimelineTransfer&) = delete;
    ScopedTimelineTransfer& operator= (const ScopedTimelineTransfer&) = delete;

private:
    AudioPluginAudioProcessor& processor;
    const bool previous;
};
} // namespace

CapturedClipTimeline::CapturedClipTimeline (AudioPluginAudioProcessor& ownerToUse)
    : owner (ownerToUse), timer ([this] { tick(); })
{
    JUCE_ASSERT_MESSAGE_THREAD
    timer.start (tickMilliseconds);
}

// The timer is declared last, so it stops before the clips and their workers go.
CapturedClipTimeline::~CapturedClipTimeline() = default;

void CapturedClipTimeline::copyAccess (AudioPluginAudioProcessor& worker, bool withConnection) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::String cloudAccessToken, accessName, accessToken, recoveryToken;
    juce::var recoverySetting;

    // One lock at a time: the owner's values are copied out before the worker's lock is taken.
    {
        const std::scoped_lock lock (owner.cloudJobLock);
        cloudAccessToken = owner.cloudAccessToken;
        accessName = owner.accountAccessName;
        accessToken = owner.accountAccessToken;
        recoverySetting = owner.audioRecoverySetting;
        recoveryToken = owner.audioRecoverySettingToken;
    }

    {
        const std::scoped_lock lock (worker.cloudJobLock);
        worker.cloudAccessToken = cloudAccessToken;
        worker.accountAccessName = accessName;
        worker.accountAccessToken = accessToken;
        worker.audioRecoverySetting = recoverySetting;
        worker.audioRecoverySettingToken = recoveryToken;
    }

    worker.accountToken = owner.accountToken;
    worker.recordingLimitSeconds.store (owner.recordingLimitSeconds.load());

    if (withConnection)
        worker.adoptServiceConnection (owner);
}

//==============================================================================
void CapturedClipTimeline::saveActive()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::MemoryBlock state;
    {
        const ScopedTimelineTransfer transfer (owner);
        owner.getStateInformation (state);
    }

    const auto id = owner.workspace.getClipId();
    auto found = std::find_if (savedClips.begin(), savedClips.end(), [&id] (const auto& clip) { return clip->id == id; });

    if (found == savedClips.end())
    {
        savedClips.push_back (std::make_unique<Clip>());
        found = std::prev (savedClips.end());
        (*found)->id = id;
    }

    auto& clip = **found;
    clip.savedState = std::move (state);
    clip.sourceStart = owner.standaloneClipSourceStart;
    clip.trimmed = owner.standaloneClipViewDuration >= 0.0;
    clip.duration = owner.standaloneViewDuration();
    clip.resultSourceStart = owner.standaloneResultSourceStart;
    clip.tuningAmount = owner.sourceTuning.standaloneClipTuning;
    clip.tuningKey = owner.sourceTuning.standaloneClipTuningKey;
    clip.tuningScale = owner.sourceTuning.standaloneClipTuningScale;
    clip.tunedSource = owner.tunedSource;
    clip.lengthSamples = juce::jmin ((std::int64_t) owner.recordBuffer.getNumSamples(), owner.recordBufferLen.load());
    // A clip without audio (the state before a first take) is kept but not shown.
    clip.hidden = clip.lengthSamples <= 0;

    active = &clip;
    activeLength.store (clip.lengthSamples);
}

void CapturedClipTimeline::restoreEmptyCapture()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* previous = active != nullptr ? active : (savedClips.empty() ? nullptr : savedClips.front().get());

    if (previous != nullptr)
    {
        const ScopedTimelineTransfer transfer (owner);
        owner.setStateInformation (previous->savedState.getData(), (int) previous->savedState.getSize());
        active = previous;
        activeLength.store (previous->lengthSamples);
    }

    owner.statusMessage = teqo::inStandaloneProgram (owner.wrapperType)
                              ? "No audio was recorded. Your clips have been kept."
                              : "Move the playhead outside existing audio, or turn on Overdub.";
}

int CapturedClipTimeline::countedClips() const
{
    return (int) std::count_if (savedClips.begin(), savedClips.end(),
                                [] (const auto& clip) { return ! clip->hidden || clip->worker != nullptr; });
}

void CapturedClipTimeline::render (juce::AudioBuffer<float>& block,
                                   const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    // The active clip is the take loaded in the processor; it is the only one placed so far.
    owner.renderLoadedClipAudio (block, position);
}

AudioPluginAudioProcessor* CapturedClipTimeline::activeClipWorker()
{
    return active != nullptr ? active->worker.get() : nullptr;
}

void CapturedClipTimeline::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The backing track's loader reports through the processor's poll.
    owner.pollStandaloneBacking();

    auto* worker = activeClipWorker();

    if (worker == nullptr)
    {
        // The job shown belonged to a clip that is no longer active: this clip has none.
        if (std::exchange (mirroringWorker, false))
        {
            owner.processing.store (false);
            owner.cloudJobPhase.store (teqo::cloudJobPhase::idle);
            owner.cloudJobStartTime.store (0.0);
            owner.cloudJobCancelPending.store (false);
        }

        return;
    }

    mirroringWorker = true;

    // The worker keeps its own record of the connection: its probe is under way.
    copyAccess (*worker, false);

    owner.processing.store (worker->processing.load());
    owner.cloudJobPhase.store (worker->cloudJobPhase.load());
    owner.cloudJobStartTime.store (worker->cloudJobStartTime.load());
    owner.cloudJobCancelPending.store (worker->cloudJobCancelPending.load());
    owner.statusMessage = worker->statusMessage;
}

bool CapturedClipTimeline::lacksTunedAudio (const Clip& clip) const
{
    // Only the standalone program tunes its takes.
    if (! owner.carriesStandaloneView())
        return false;

    auto members = owner.sourceTuning;
    members.standaloneClipTuning = clip.tuningAmount;
    members.standaloneClipTuningKey = clip.tuningKey;
    members.standaloneClipTuningScale = clip.tuningScale;

    return members.current().amount > 0.0f && clip.tunedSource == nullptr;
}

bool CapturedClipTimeline::tuningReady (bool all, bool)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Tuned renders are made elsewhere and arrive with the clip; there is nothing to wait for.
    if (! all)
        return active == nullptr || ! lacksTunedAudio (*active);

    return std::none_of (savedClips.begin(), savedClips.end(), [this] (const auto& clip) { return lacksTunedAudio (*clip); });
}

std::optional<teqo::TimelineJobClip> CapturedClipTimeline::activeJobClip()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (active == nullptr)
        return std::nullopt;

    teqo::TimelineJobClip clip;
    clip.savedState = active->savedState;
    clip.hasWorker = active->worker != nullptr;
    clip.sourceStart = active->sourceStart;
    clip.duration = active->duration;
    clip.trimmed = active->trimmed;
    clip.resultSourceStart = active->resultSourceStart;
    clip.tuningAmount = active->tuningAmount;
    clip.tuningKey = active->tuningKey;
    clip.tuningScale = active->tuningScale;
    clip.tunedSource = active->tunedSource;
    return clip;
}

void CapturedClipTimeline::clearActivePendingParent()
{
    if (active != nullptr)
        active->pendingParentClipId = {};
}

std::unique_ptr<AudioPluginAudioProcessor> CapturedClipTimeline::makeWorker (const juce::MemoryBlock& savedState)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! teqo::processorState::decode (savedState.getData(), (int) savedState.getSize()).has_value())
        return nullptr;

    auto made = std::make_unique<AudioPluginAudioProcessor> (true);
    made->markClipWorker();

    const auto rate = teqo::isUsableSampleRate (owner.getSampleRate()) ? owner.getSampleRate() : owner.clipPositionSampleRate;
    made->setRateAndBufferSizeDetails (rate, workerBlockSize);
    made->setStateInformation (savedState.getData(), (int) savedState.getSize());
    copyAccess (*made, true);
    return made;
}

void CapturedClipTimeline::installActiveWorker (std::unique_ptr<AudioPluginAudioProcessor> worker)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (active != nullptr);

    if (active == nullptr)
        return;

    active->jobRunning = true;
    active->worker = std::move (worker);
    // The hand-over mirrors the new worker's start at once.
    mirroringWorker = true;
}
