#include "processor/playback/SharedAudioBuffer.h"

namespace teqo
{
SharedAudioBuffer& SharedAudioBuffer::operator= (juce::AudioBuffer<float>&& samples)
{
    buffer = std::make_shared<juce::AudioBuffer<float>> (std::move (samples));
    return *this;
}

const juce::AudioBuffer<float>& SharedAudioBuffer::read() const noexcept
{
    return buffer != nullptr ? *buffer : empty();
}

juce::AudioBuffer<float>& SharedAudioBuffer::write()
{
    if (buffer == nullptr)
        buffer = std::make_shared<juce::AudioBuffer<float>>();
    else if (buffer.use_count() > 1)
        buffer = std::make_shared<juce::AudioBuffer<float>> (*buffer);

    return *buffer;
}

const juce::AudioBuffer<float>& SharedAudioBuffer::empty()
{
    static const juce::AudioBuffer<float> emptyBuffer;
    return emptyBuffer;
}
} // namespace teqo
