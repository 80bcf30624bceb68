// The timeline as its views see it: one snapshot of the clips and the transport, the selection
// of a clip, and the thumbnail store the views share.

#include "processor/PluginProcessor.h"

#include "processor/ara/AraClipSynchronizer.h"
#include "processor/ara/YourDocumentController.h"
#include "processor/timeline/CapturedClipTimeline.h"
#include "processor/timeline/TimelineSnapshot.h"

namespace
{
constexpr const char* takesLane = "Recorded takes";

teqo::AraTimelineClip takeEntry (const CapturedClipTimeline::Clip& clip)
{
    teqo::AraTimelineClip entry;
    const auto rate = clip.rate > 0.0 ? clip.rate : 44100.0;
    const auto sourceSamples = clip.source.read().getNumSamples();
    const auto processedSamples = clip.processed.read().getNumSamples();

    entry.id = clip.sequence;
    entry.clipId = clip.id;
    entry.name = clip.name;
    entry.laneName = takesLane;
    entry.waveformKey = clip.id + ":" + juce::String (clip.audioRevision);
    entry.resultName = clip.resultName;
    entry.start = clip.start;
    entry.duration = clip.duration;
    entry.sourceStart = clip.sourceStart;
    entry.sourceDuration = clip.duration;
    entry.processedStart = clip.processedOffset;
    entry.processedDuration = processedSamples / rate;
    entry.audioLength = sourceSamples / rate;

    if (processedSamples > 0)
        entry.audioLength = juce::jmax (entry.audioLength, entry.processedStart + entry.processedDuration);

    entry.trimmed = clip.trimmed;
    entry.hasOriginal = sourceSamples > 0;
    entry.hasProcessed = processedSamples > 0;
    entry.blend = clip.blend;

    if (clip.worker != nullptr)
    {
        entry.jobPhase = clip.worker->cloudJobPhase.load();
        entry.jobPhaseStartMs = clip.worker->cloudJobStartTime.load();
    }

    return entry;
}
} // namespace

teqo::AraTimelineSnapshot AudioPluginAudioProcessor::araTimelineSnapshot()
{
    JUCE_ASSERT_MESSAGE_THREAD

    teqo::AraTimelineSnapshot snapshot;

    if (captureTimeline == nullptr && ! worker && ! isClipWorker() && ! isBoundToARA() && wrapperType != wrapperType_Undefined)
        ensureCaptureTimeline();

    auto* timeline = dynamic_cast<CapturedClipTimeline*> (captureTimeline.get());

    if (timeline == nullptr)
    {
        if (auto* synchronizer = dynamic_cast<teqo::AraClipSynchronizer*> (araClipSynchronizer.get()))
            return synchronizer->timelineSnapshot();

        return snapshot;
    }

    timeline->saveActive();
    snapshot.available = true;
    snapshot.transport = araTimelineTransport();

    const auto mayEdit = teqo::inStandaloneProgram (wrapperType) && isMainProcessor() && ! recordData.load()
                      && ! microphoneRequestPending.load() && ! captureArmed.load() && ! recordRequested.load()
                      && ! standaloneStopRequested.load() && ! dawTakeFinishPending.load() && ! workspace.replacement().isObject();

    for (const auto& clip : timeline->clips())
    {
        if (clip->hidden || ! clip->placed)
            continue;

        auto entry = takeEntry (*clip);
        entry.selected = clip.get() == timeline->activeClip();
        entry.editable = mayEdit && entry.hasOriginal && clip->duration > 0.0 && clip->worker == nullptr && clip->pendingParent.isEmpty();

        if (entry.selected)
            entry.blend = effectiveBlend();

        snapshot.clips.push_back (std::move (entry));
    }

    // The audio thread sets a host take's start as the take begins: its published sample is read.
    const auto takeStart = recordData.load() && clipPositionSampleRate > 0.0 ? startPos.publishedSample (clipPositionSampleRate)
                                                                             : std::nullopt;

    if (takeStart.has_value())
    {
        teqo::AraTimelineClip live;
        live.name = "Recording";
        live.laneName = takesLane;
        live.start = (double) *takeStart / clipPositionSampleRate;
        live.duration = (double) recordBufferLen.load() / clipPositionSampleRate;
        live.sourceDuration = live.duration;
        live.live = true;
        live.selected = true;

        for (auto& entry : snapshot.clips)
            entry.selected = false;

        if (timeline->recordsOver())
            teqo::timelineSnapshot::cutAroundLiveTake (snapshot.clips, live.start, live.duration);

        snapshot.clips.push_back (std::move (live));
    }

    teqo::timelineSnapshot::sortTakes (snapshot.clips);
    return snapshot;
}

bool AudioPluginAudioProcessor::selectAraTimelineClip (std::uint64_t id, juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* timeline = dynamic_cast<CapturedClipTimeline*> (captureTimeline.get());

    if (timeline == nullptr)
    {
        if (auto* synchronizer = dynamic_cast<teqo::AraClipSynchronizer*> (araClipSynchronizer.get()))
            return synchronizer->selectTimelineRegion (id, message);

        message = "ARA is unavailable.";
        return false;
    }

    if (recordData.load() || microphoneRequestPending.load() || captureArmed.load())
    {
        message = "Stop recording before selecting another take.";
        return false;
    }

    if (workspace.replacement().isObject())
    {
        message = "Finish reviewing this change first.";
        return false;
    }

    CapturedClipTimeline::Clip* chosen = nullptr;

    for (const auto& clip : timeline->clips())
        if (clip->sequence == id)
            chosen = clip.get();

    if (chosen == nullptr || chosen->hidden)
    {
        message = "This take is unavailable.";
        return false;
    }

    if (chosen == timeline->activeClip())
        return true;

    commitWorkspaceEdit();
    timeline->saveActive();
    timeline->load (*chosen);
    return true;
}

std::shared_ptr<teqo::TimelineWaveformCache> AudioPluginAudioProcessor::timelineWaveformCache()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // An ARA document's processors share the document's store.
    if (auto* synchronizer = dynamic_cast<teqo::AraClipSynchronizer*> (araClipSynchronizer.get());
        synchronizer != nullptr && synchronizer->controller != nullptr)
    {
        auto& shared = synchronizer->controller->waveformCache;

        if (shared == nullptr)
            shared = std::make_shared<teqo::TimelineWaveformCache>();

        return shared;
    }

    if (waveformCache == nullptr)
        waveformCache = std::make_shared<teqo::TimelineWaveformCache>();

    return waveformCache;
}
