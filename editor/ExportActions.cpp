#include "editor/ExportActions.h"

#include "processor/PluginProcessor.h"
#include "processor/results/WorkspaceResultExport.h"

namespace teqo
{
juce::String exportResultFileName (const juce::String& voice)
{
    const auto name = voice.isEmpty() ? juce::String ("TEQO") : voice.substring (0, 100);
    return juce::File::createLegalFileName (name + " result.wav");
}

ExportActions::ExportActions (AudioPluginAudioProcessor& processorToUse, ExportEditor& editorToUse, TimelineExportLink link)
    : processor (processorToUse), editor (editorToUse), timeline (std::move (link))
{
}

bool ExportActions::takeBusy() const
{
    return processor.recordData.load() || processor.captureArmed.load() || processor.microphoneRequestPending.load();
}

void ExportActions::showExportMenu()
{
    if (! processor.isStandaloneMainProcessor())
        return exportWorkspaceResult();

    if (! editor.signedInWithProcessorAccount())
        return;

    if (timeline.exportRunning != nullptr && timeline.exportRunning())
    {
        if (timeline.cancelExport != nullptr)
            timeline.cancelExport();

        return;
    }

    const auto timelineReady = timeline.playbackLength != nullptr && timeline.canPlayTimeline != nullptr
                            && timeline.playbackLength() >= 1.0 && timeline.canPlayTimeline();
    const auto clipReady = ! processor.processing.load() && timeline.canExportSelectedClip != nullptr && timeline.canExportSelectedClip();
    const juce::WeakReference<ExportActions> weak (this);

    editor.showExportMenu ({ { 1, "Export timeline", timelineReady }, { 2, "Export selected clip", clipReady } }, [weak] (int id)
    {
        if (auto* self = weak.get())
        {
            if (id == 1)
                self->exportStandaloneTimeline();
            else if (id == 2)
                self->exportWorkspaceResult();
        }
    });
}

void ExportActions::exportStandaloneTimeline()
{
    if (! editor.signedInWithProcessorAccount() || ! processor.isStandaloneMainProcessor() || timeline.beginExport == nullptr
        || timeline.playbackLength == nullptr || timeline.playbackLength() < 1.0 || timeline.canPlayTimeline == nullptr
        || ! timeline.canPlayTimeline() || (timeline.exportRunning != nullptr && timeline.exportRunning()))
        return;

    const juce::WeakReference<ExportActions> weak (this);

    editor.openSaveDialog ("Export timeline", "TEQO timeline.wav", [weak] (const juce::File& chosen)
    {
        auto* self = weak.get();

        if (self == nullptr || chosen == juce::File() || ! self->editor.signedInWithProcessorAccount())
            return;

        if (const auto message = self->timeline.beginExport (chosen, {}); message.isNotEmpty())
            self->editor.setNotice (message);

        self->editor.publishNow();
    });
}

void ExportActions::exportWorkspaceResult()
{
    if (! editor.signedInWithProcessorAccount() || processor.processing.load() || takeBusy())
        return;

    const auto standalone = processor.isStandaloneMainProcessor();

    if (! standalone && ! (processor.processedAvailable.load() && (processor.processedBuffer.getNumSamples() > 0)))
        return;

    const auto clipId = processor.workspace.getClipId();
    const auto voice = processor.workspace.resultSettings()["voice"].toString();
    const juce::WeakReference<ExportActions> weak (this);

    editor.openSaveDialog ("Export selected clip", exportResultFileName (voice), [weak, clipId, standalone] (const juce::File& chosen)
    {
        auto* self = weak.get();

        if (self == nullptr || chosen == juce::File())
            return;

        if (standalone)
        {
            const auto message = self->timeline.beginExport != nullptr ? self->timeline.beginExport (chosen, clipId) : juce::String();

            if (message.isNotEmpty())
                self->editor.setNotice (message);
        }
        else
        {
            self->editor.setNotice (self->writeResult (chosen, clipId));
        }

        self->editor.updateWorkspaceAccess();
        self->editor.publishNow();
    });
}

juce::String ExportActions::writeResult (const juce::File& chosen, const juce::String& clipId)
{
    if (! editor.signedInWithProcessorAccount() || processor.workspace.getClipId() != clipId || processor.processing.load() || takeBusy()
        || ! processor.processedAvailable.load() || ! (processor.processedBuffer.getNumSamples() > 0))
        return clipChangedResultNotice;

    juce::MemoryBlock bytes;

    {
        const std::scoped_lock hold (processor.processorMutex);

        if (! processor.dumpToMemoryBlock (bytes, (float) processor.clipPositionSampleRate, true, false))
            return resultEncodeNotice;
    }

    if (! writeThroughTemporaryFile (bytes, chosen))
        return unwritableNotice;

    const auto* blendParameter = processor.parameters.getRawParameterValue ("blend");
    const auto blend = blendParameter != nullptr ? blendParameter->load() : 1.0f;

    if (blend > 0.0f || processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        if (const auto jobId = processor.workspace.jobForResultPath (processor.processedRecordingFilePath.get()); jobId.isNotEmpty())
            processor.reportOutputHandoff (jobId, "save");

    return "Clip exported.";
}

void ExportActions::exportWorkspaceOriginal()
{
    if (! editor.signedInWithProcessorAccount() || processor.recordData.load() || processor.recordBufferLen.load() <= 0)
        return;

    const auto clipId = processor.workspace.getClipId();
    const juce::WeakReference<ExportActions> weak (this);

    editor.openSaveDialog ("Export original audio", "TEQO original.wav", [weak, clipId] (const juce::File& chosen)
    {
        auto* self = weak.get();

        if (self == nullptr || chosen == juce::File())
            return;

        self->editor.setNotice (self->writeOriginal (chosen, clipId));
        self->editor.updateWorkspaceAccess();
    });
}

juce::String ExportActions::writeOriginal (const juce::File& chosen, const juce::String& clipId)
{
    if (! editor.signedInWithProcessorAccount() || processor.workspace.getClipId() != clipId || processor.recordData.load()
        || processor.recordBufferLen.load() <= 0)
        return clipChangedOriginalNotice;

    juce::MemoryBlock bytes;

    {
        const std::scoped_lock hold (processor.processorMutex);

        if (! processor.dumpToMemoryBlock (bytes, (float) processor.clipPositionSampleRate, false, true))
            return originalEncodeNotice;
    }

    if (! writeThroughTemporaryFile (bytes, chosen))
        return unwritableNotice;

    return "Original audio exported.";
}
} // namespace teqo
