#pragma once

#include "ara/AraArchivedClip.h"
#include "workspace/ProcessorStateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <utility>

namespace teqo::test
{
// Ids the service and the clip records accept.
inline constexpr const char* oldClipId = "0f8fad5bd9cb469fa16570867728950f";
inline constexpr const char* otherClipId = "7c9e6679742540de944be07fc1f90ae7";
inline constexpr const char* resultJob = "3b241101-e2bb-4255-8caf-4136c566a962";
inline constexpr const char* olderJob = "6ec0bd7f-11c0-43da-975e-2a8ad9ebae0b";

// A saved processor state of the given properties; JSON values are stored as text, as the
// processor stores them.
inline juce::MemoryBlock stateBlob (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree state (teqo::processorState::rootType);

    for (const auto& [name, value] : properties)
        state.setProperty (name, value.isObject() || value.isArray() ? juce::var (juce::JSON::toString (value, true)) : value, nullptr);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);
    return blob;
}

// The state tree of a blob; invalid when it cannot be read.
inline juce::ValueTree stateOf (const juce::MemoryBlock& blob)
{
    return teqo::processorState::decode (blob.getData(), (int) blob.getSize()).value_or (juce::ValueTree());
}

// A JSON text property of a state, parsed.
inline juce::var jsonOf (const juce::MemoryBlock& blob, const char* name)
{
    return juce::JSON::parse (stateOf (blob).getProperty (name).toString());
}

// A buffer of `channels` x `samples` whose samples differ from each other.
inline juce::AudioBuffer<float> rampAudio (int channels, int samples, float offset = 0.0f)
{
    juce::AudioBuffer<float> audio (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, offset + (float) (c * samples + i) / (float) (channels * samples));

    return audio;
}

// A recovery record of the result job on the old clip, naming `resultPath`.
inline juce::var recoveryRecord (const juce::String& resultPath, const juce::String& clipId = oldClipId)
{
    auto* record = new juce::DynamicObject();
    record->setProperty ("jobId", resultJob);
    record->setProperty ("clipId", clipId);
    record->setProperty ("account", "singer");
    record->setProperty ("sourcePath", "/old/source.wav");
    record->setProperty ("resultPath", resultPath);
    record->setProperty ("sourceHash", "abc");
    return juce::var (record);
}
} // namespace teqo::test
