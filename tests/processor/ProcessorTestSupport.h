#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>

#include <cmath>
#include <functional>
#include <memory>

namespace teqo::test
{
// Builds a processor as a plug-in wrapper or the standalone holder would: the wrapper type
// is announced before construction and withdrawn afterwards.
inline std::unique_ptr<AudioPluginAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper, bool worker)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<AudioPluginAudioProcessor> (worker);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    return processor;
}

// The main instance the wrappers get from the plug-in's factory.
inline std::unique_ptr<AudioPluginAudioProcessor> makeMainThroughFactory (juce::AudioProcessor::WrapperType wrapper)
{
    auto instance = juce::createPluginFilterOfType (wrapper);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    return std::unique_ptr<AudioPluginAudioProcessor> (dynamic_cast<AudioPluginAudioProcessor*> (instance.release()));
}

// A processor that runs its own cloud job starts (a worker, or one no wrapper made) holding one
// second of take at 44.1 kHz, at the framework rate a job hand-over gives a worker, and signed in
// with "token".
inline std::unique_ptr<AudioPluginAudioProcessor> processorWithSignedInTake (bool worker)
{
    constexpr int samples = 44100;
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Undefined, worker);
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    processor->prepareToPlay (44100.0, 512);

    for (int i = 0; i < samples; ++i)
        processor->recordBuffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.05f));

    processor->recordBufferLen = samples;
    const std::scoped_lock lock (processor->cloudJobLock);
    processor->cloudAccessToken = "token";
    return processor;
}

// Waits on this (the message) thread, without running the message loop, until the
// condition holds; true when it held in time. Hosts that destroy plug-ins on their own
// threads may keep the message thread waiting for them meanwhile.
inline bool waitWithoutMessageLoop (const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 10000 && ! condition(); waited += 5)
        juce::Thread::sleep (5);

    return condition();
}

// The state blob a host stores for the XML: the framework's binary form of it.
inline juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// An ARA document as a host would present it to the plug-in.
class SimulatedDocumentController final : public teqo::AraDocumentController
{
public:
    bool isHostEditingDocument() const override { return editing; }

    bool editing = false;
};
} // namespace teqo::test
