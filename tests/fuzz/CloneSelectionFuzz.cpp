// Arbitrary bytes as a saved selection and a source recording: the first byte's length of JSON
// text for the selection, the rest as the source's bytes. A normalised selection must keep its
// bounds, and a cut section must be a mono 16-bit 44100 Hz WAV of 2 to 20 seconds.
#include "workspace/WorkspaceCloneReferences.h"
#include "utilities/BoundedParsing.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto textLength = std::min<std::size_t> (data[0], size - 1);
    const auto* text = reinterpret_cast<const char*> (data + 1);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) textLength))
        return 0;

    const auto selection = teqo::parseJson (juce::String::fromUTF8 (text, (int) textLength));
    const auto normalised = teqo::WorkspaceCloneReferences::selectionSettings (selection);

    if (normalised.isObject())
    {
        const auto seconds = (double) normalised["seconds"];
        require (seconds >= 2.0 && seconds <= 20.0 && (double) normalised["duration"] <= 300.0);
        require (juce::JSON::toString (teqo::WorkspaceCloneReferences::selectionSettings (normalised)) == juce::JSON::toString (normalised));
    }

    const juce::MemoryBlock source (data + 1 + textLength, size - 1 - textLength);
    const auto section = teqo::WorkspaceCloneReferences::sectionWav (source, selection);

    if (! section.isEmpty())
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (section, false), true));
        require (reader != nullptr && reader->numChannels == 1 && reader->bitsPerSample == 16 && reader->sampleRate == 44100.0);
        require (reader->lengthInSamples >= 88200 && reader->lengthInSamples <= 882000);
    }

    return 0;
}
