// Arbitrary bytes as the state a host or a session file hands to the processor: the whole of
// setStateInformation runs on real processors (a standalone main and a plug-in), the work it
// posts for the message thread runs too, and whatever state it took saves and loads again. Must
// never crash, leak or behave undefined. Unlike the other targets this one links the whole core
// library, GUI modules included (tests/fuzz/CMakeLists.txt).
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
std::unique_ptr<AudioPluginAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<AudioPluginAudioProcessor> (false);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

// The processors live for the whole run, as a host's plug-in does across many loads.
struct Processors
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<AudioPluginAudioProcessor> standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<AudioPluginAudioProcessor> plugIn = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
};

void load (AudioPluginAudioProcessor& processor, const void* data, std::size_t size)
{
    processor.setStateInformation (data, (int) std::min (size, (std::size_t) 1 << 24));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto* processors = new Processors();
    auto& processor = size % 2 == 0 ? *processors->standalone : *processors->plugIn;

    load (processor, data, size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    load (processor, saved.getData(), saved.getSize());
    return 0;
}
