#include "processor/ara/YourEditorRenderer.h"

#include "processor/auditions/WorkspaceAuditionBus.h"

namespace teqo
{
YourEditorRenderer::YourEditorRenderer (std::shared_ptr<WorkspaceAuditionBus> busToUse)
    : bus (std::move (busToUse))
{
}

YourEditorRenderer::~YourEditorRenderer()
{
    releaseResources();
}

void YourEditorRenderer::prepareToPlay (double sampleRate, int, int, bool alwaysNonRealtime)
{
    rate.store (sampleRate);
    const auto realtime = ! alwaysNonRealtime && bus != nullptr;

    if (realtime && ! countedOnBus.exchange (true))
        ++bus->hostRenderers;
    else if (! realtime && countedOnBus.exchange (false))
        --bus->hostRenderers;
}

void YourEditorRenderer::releaseResources()
{
    if (countedOnBus.exchange (false))
        --bus->hostRenderers;
}

bool YourEditorRenderer::processBlock (juce::AudioBuffer<float>& buffer, bool realtime, const juce::AudioPlayHead::PositionInfo&) noexcept
{
    return realtime && countedOnBus.load() && bus->render (buffer, rate.load(), true);
}
} // namespace teqo
