#pragma once

#include "account/CatalogueHost.h"

class AudioPluginAudioProcessor;

namespace teqo
{
// The processor's voice catalogue: the state it keeps for its whole life (the public catalogue,
// both model displays, the personal list's copy, the favourites revision) and the processor as
// the catalogue sees it. A member of the processor. Message thread.
class ProcessorCatalogue final : public CatalogueProcessor
{
public:
    explicit ProcessorCatalogue (AudioPluginAudioProcessor& owner) noexcept : processor (owner) {}

    Reference reference() override;
    VoiceCatalogue& voiceCatalogue() override { return catalogue; }
    juce::String accountToken() const override;
    juce::String sessionToken() const override;
    bool serviceAvailable() const override;
    // The processor's active editor, when it implements the catalogue's editor.
    CatalogueEditor* activeCatalogueEditor() override;

private:
    AudioPluginAudioProcessor& processor;
    VoiceCatalogue catalogue;

    JUCE_DECLARE_NON_COPYABLE (ProcessorCatalogue)
};
} // namespace teqo
