#pragma once

#include "commands/WorkspaceSnapshotSources.h"
#include "editor/ExportActions.h"

class AudioPluginAudioProcessor;

namespace teqo
{
// The export actions' link to the processor's timeline export job and playability. Message thread.
TimelineExportLink processorTimelineExport (AudioPluginAudioProcessor& processor);

// The processor's export job as the page's state shows it: none, running with its progress,
// or finished with its message. Message thread.
SnapshotTimeline::Export timelineExportState (const AudioPluginAudioProcessor& processor);
} // namespace teqo
