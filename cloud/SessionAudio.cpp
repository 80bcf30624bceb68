#include "cloud/SessionAudio.h"

#include "cloud/AudioFileReading.h"

#include <cmath>
#include <memory>

namespace teqo::sessionAudio
{
juce::Result check (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto refused = juce::Result::fail (refusedMessage);

    // A missing or empty file has no reader: it is refused as unreadable below.
    if (file.getSize() > maxFileBytes)
        return refused;

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return juce::Result::fail (audioFileMessage::unreadable);

    const auto rate = reader->sampleRate;
    const auto holds = std::isfinite (rate) && rate >= minSampleRate && rate <= maxSampleRate && reader->numChannels >= 1
                    && reader->numChannels <= maxChannels && reader->lengthInSamples >= 1 && reader->lengthInSamples <= maxFrames;
    return holds ? juce::Result::ok() : refused;
}
} // namespace teqo::sessionAudio
