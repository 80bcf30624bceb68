#include "editor/TimelineExportWiring.h"

#include "processor/PluginProcessor.h"
#include "processor/timeline/TimelineExportJob.h"

namespace teqo
{
TimelineExportLink processorTimelineExport (AudioPluginAudioProcessor& processor)
{
    TimelineExportLink link;
    auto* p = &processor;

    link.exportRunning = [p] { return p->timelineExportJob != nullptr && ! p->timelineExportJob->isFinished(); };
    link.cancelExport = [p] { p->cancelStandaloneTimelineExport(); };
    link.beginExport = [p] (const juce::File& target, const juce::String& clipId) { return p->beginStandaloneTimelineExport (target, clipId); };

    // In samples: the takes' and the backing track's end.
    link.playbackLength = [p] { return (double) p->standalonePlaybackLength(); };
    link.canPlayTimeline = [p] { return p->canPlayStandaloneTimeline (true); };
    link.canExportSelectedClip = [p] { return p->canAuditionStandaloneClip (false); };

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
