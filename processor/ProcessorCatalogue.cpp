#include "processor/ProcessorCatalogue.h"

#include "processor/PluginProcessor.h"

namespace teqo
{
CatalogueProcessor::Reference ProcessorCatalogue::reference()
{
    return [owner = juce::WeakReference<AudioPluginAudioProcessor> (&processor)]() -> CatalogueProcessor*
    {
        auto* resolved = owner.get();
        return resolved != nullptr ? &resolved->catalogue : nullptr;
    };
}

juce::String ProcessorCatalogue::accountToken() const
{
    return processor.accountToken;
}

juce::String ProcessorCatalogue::sessionToken() const
{
    return processor.backgroundAccessToken();
}

bool ProcessorCatalogue::serviceAvailable() const
{
    return processor.serviceConnection.available();
}

CatalogueEditor* ProcessorCatalogue::activeCatalogueEditor()
{
    return dynamic_cast<CatalogueEditor*> (processor.getActiveEditor());
}
} // namespace teqo
