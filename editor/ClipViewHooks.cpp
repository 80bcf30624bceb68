#include "editor/ClipViewHooks.h"

#include "ara/AraClipSynchronizerLink.h"
#include "processor/PluginProcessor.h"

namespace teqo
{
void setClipComparison (AudioPluginAudioProcessor& processor, bool original, const std::function<void()>& refresh)
{
    const AudioPluginAudioProcessor::ScopedWorkspaceEdit edit (processor, "Change clip settings");
    processor.setStandaloneClipBlend (original ? 0.0f : 1.0f);
    processor.clipBlendResetPending.store (true);
    processor.processedGeneration.fetch_add (1);

    if (refresh != nullptr)
        refresh();
}

bool clipBlendMayChange (AudioPluginAudioProcessor& processor)
{
    const auto holdsResult = processor.processedAvailable.load() && processor.processedBuffer.getNumChannels() > 0
                          && processor.processedBuffer.getNumSamples() > 0;
    const auto holdsSource = processor.recordBufferLen.load() != 0 && processor.recordBuffer.getNumChannels() > 0;
    const auto busy = processor.processing.load() || processor.recordData.load() || processor.microphoneRequestPending.load()
                   || processor.captureArmed.load() || processor.recordRequested.load();
    const auto araClipActive = ! processor.isBoundToARA()
                            || (processor.araClipSynchronizer != nullptr && processor.araClipSynchronizer->activeTargetExists());

    return holdsResult && holdsSource && ! busy && araClipActive && ! processor.workspace.replacement().isObject();
}

bool setClipViewBlend (AudioPluginAudioProcessor& processor, float blend, const std::function<void()>& refresh)
{
    if (! clipBlendMayChange (processor))
        return false;

    const AudioPluginAudioProcessor::ScopedWorkspaceEdit edit (processor, "Change clip blend");
    processor.setStandaloneClipBlend (blend);

    if (refresh != nullptr)
        refresh();

    return true;
}

bool beginClipBlendDrag (AudioPluginAudioProcessor& processor)
{
    if (processor.blendGestureOpen || ! clipBlendMayChange (processor))
        return false;

    processor.beginWorkspaceEdit ("Change clip blend");
    processor.blendGestureOpen = true;

    if (auto* parameter = processor.parameters.getParameter ("blend"))
        parameter->beginChangeGesture();

    return true;
}

void endClipBlendDrag (AudioPluginAudioProcessor& processor)
{
    if (auto* parameter = processor.parameters.getParameter ("blend"))
        parameter->endChangeGesture();

    processor.blendGestureOpen = false;
    processor.endWorkspaceEdit();
}
} // namespace teqo
