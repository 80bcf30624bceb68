#include "editor/TimelineExportWiring.h"

#include "processor/PluginProcessor.h"

namespace teqo
{
namespace
{
bool takeBusy (const AudioPluginAudioProcessor& processor)
{
    return processor.recordData.load() || processor.captureArmed.load() || processor.microphoneRequestPending.load();
}
} // namespace

TimelineExportLink processorTimelineExport (AudioPluginAudioProcessor& processor)
{
    TimelineExportLink link;
    auto* p = &processor;

    link.exportRunning = [p] { return p->timelineExportJob != nullptr && ! p->timelineExportJob->isFinished(); };
    link.cancelExport = [p] { p->cancelStandaloneTimelineExport(); };
    link.beginExport = [p] (const juce::File& target, const juce::String& clipId) { return p->beginStandaloneTimelineExport (target, clipId); };

    // Samples of material: the timeline's published length or the backing track's end.
    link.playbackLength = [p]
    {
        const auto timeline = p->captureTimeline != nullptr ? p->captureTimeline->playbackLength() : (std::int64_t) 0;
        return (double) juce::jmax (timeline, p->backingEndSample.load());
    };

    link.canPlayTimeline = [p]
    {
        const auto backing = p->standaloneBackingAudio();
        return p->isStandaloneMainProcessor() && ! p->referenceRecording.load() && ! takeBusy (*p)
            && (backing == nullptr || backing->sampleRate == p->getSampleRate())
            && (p->sourceTuningBypass || p->captureTimeline == nullptr || p->captureTimeline->tuningReady (true, false));
    };

    link.canExportSelectedClip = [p]
    {
        return ! p->processing.load() && ! takeBusy (*p) && p->recordBufferLen.load() > 0 && p->sourceTuningReady (false);
    };

    return link;
}

SnapshotTimeline::Export timelineExportState (const AudioPluginAudioProcessor& processor)
{
    SnapshotTimeline::Export state;
    const auto* job = processor.timelineExportJob.get();

    if (job == nullptr)
        return state;

    state.exists = true;
    state.finished = job->isFinished();
    state.singleClip = job->isSingleClip();
    state.progress = job->progress();
    state.message = state.finished ? job->message() : juce::String();
    return state;
}
} // namespace teqo
