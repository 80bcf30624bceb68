#include "standalone/sessions/ProcessorSessionHost.h"

#include "processor/PluginProcessor.h"
#include "processor/timeline/CapturedClipTimeline.h"
#include "processor/timeline/TimelineExportJob.h"

namespace teqo
{
void ProcessorSessionHost::addListener (juce::AudioProcessorListener& listener)
{
    processor.addListener (&listener);
}

void ProcessorSessionHost::removeListener (juce::AudioProcessorListener& listener)
{
    processor.removeListener (&listener);
}

juce::MemoryBlock ProcessorSessionHost::saveState()
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

void ProcessorSessionHost::loadState (const juce::MemoryBlock& state)
{
    const std::scoped_lock hold (processor.processorMutex);
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

juce::Identifier ProcessorSessionHost::stateType()
{
    return processor.parameters.state.getType();
}

std::vector<std::pair<juce::String, float>> ProcessorSessionHost::parameterDefaults()
{
    std::vector<std::pair<juce::String, float>> defaults;

    for (const auto* id : { "timing", "transpose", "blend" })
        if (auto* parameter = processor.parameters.getParameter (id))
            defaults.emplace_back (id, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    return defaults;
}

bool ProcessorSessionHost::editOpen()
{
    return processor.workspaceEditDepth != 0 || processor.workspaceSliderGesture;
}

void ProcessorSessionHost::closeOpenEdit()
{
    processor.workspaceSliderGesture = false;

    if (processor.workspaceEditDepth != 0)
    {
        processor.workspaceEditDepth = 1;
        processor.endWorkspaceEdit();
    }
}

bool ProcessorSessionHost::recording()
{
    return processor.captureArmed.load() || processor.recordData.load() || processor.microphoneRequestPending.load()
        || processor.recordRequested.load() || processor.standaloneRecordStarting.load();
}

bool ProcessorSessionHost::capturing()
{
    return processor.recordData.load();
}

void ProcessorSessionHost::finishCapture()
{
    processor.finishStandaloneCapture();
}

bool ProcessorSessionHost::replacementStaged()
{
    return processor.workspace.replacement().isObject();
}

bool ProcessorSessionHost::processing()
{
    return processor.processing.load();
}

bool ProcessorSessionHost::hasClipSource()
{
    return processor.recordBufferLen.load() > 0;
}

void ProcessorSessionHost::stopPlayback()
{
    processor.stopStandaloneClip();
}

SessionHost::Timeline ProcessorSessionHost::timeline()
{
    Timeline seen;

    if (auto* timeline = processor.captureTimeline.get())
        seen.takes = timeline->countedClips();

    // Every take's worker, not only the active one's: a restore destroys the workers of the takes
    // it replaces, and with them a job still delivering a result (a hidden take's to its pieces)
    // or the report of a result delivered a moment ago.
    if (auto* timeline = dynamic_cast<CapturedClipTimeline*> (processor.captureTimeline.get()))
        seen.workerBusy = timeline->anyWorkerWorking();

    return seen;
}

bool ProcessorSessionHost::exportRunning()
{
    return processor.timelineExportJob != nullptr && ! processor.timelineExportJob->isFinished();
}

bool ProcessorSessionHost::backingLoading()
{
    return processor.backingLoading;
}

bool ProcessorSessionHost::backingImporting()
{
    return processor.backingLoading && processor.backingImport;
}

void ProcessorSessionHost::pollBacking()
{
    processor.pollStandaloneBacking();
}

juce::var ProcessorSessionHost::backingSnapshot()
{
    return processor.standaloneBackingSnapshot();
}

void ProcessorSessionHost::setSessionCommandHandler (std::function<void (const juce::var&)> handler)
{
    processor.sessionCommandHandler = std::move (handler);
}

void ProcessorSessionHost::setSessionDocument (const juce::var& document)
{
    processor.sessionDocument = document;
}

juce::var ProcessorSessionHost::sessionDocument()
{
    return processor.sessionDocument;
}
} // namespace teqo
