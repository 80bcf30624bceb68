#include "web/ReferencePreparation.h"

#include "cloud/AudioFileReading.h"
#include "utilities/AtomicFile.h"

namespace teqo
{
namespace
{
constexpr double preparedRate = 44100.0;
constexpr double longestFileSeconds = 300.0;
constexpr int shortestNewFrames = 308700;  // 7 s
constexpr int shortestSavedFrames = 88200; // 2 s

constexpr auto unwritableMessage = "Could not read this reference. Choose the file again.";
constexpr auto tooLongMessage = "This recording is too long to open. Choose a shorter file to select a section.";
constexpr auto tooShortFileMessage = "Choose at least 7 seconds of clear singing.";
constexpr auto notFiniteMessage = "Could not read this reference. Choose a different audio file.";
constexpr auto notEncodedMessage = "Could not prepare this reference. Choose the file again.";
} // namespace

juce::Result prepareReferenceFile (const juce::MemoryBlock& source,
                                   const juce::String& name,
                                   bool savedReference,
                                   const std::function<bool()>& shouldContinue,
                                   juce::MemoryBlock& prepared)
{
    prepared.reset();

    // The decoder recognises the format by the extension.
    const auto extension = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false) : juce::String();
    const juce::TemporaryFile temporary (extension);

    // Owner-only: the temporary folder is shared with every user of the machine.
    if (! writeFileAtomically (temporary.getFile(), source, FileAccess::ownerOnly).wasOk())
        return juce::Result::fail (unwritableMessage);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::AudioBuffer<float> audio;
    double seconds = 0.0;
    const auto decoded = readStandaloneAudioFile (formats, temporary.getFile(), preparedRate, audio, seconds, longestFileSeconds, false, true, shouldContinue);

    if (decoded.failed())
        return juce::Result::fail (decoded.getErrorMessage().startsWith ("File is too long") ? juce::String (tooLongMessage)
                                                                                             : decoded.getErrorMessage());

    if (audio.getNumSamples() < (savedReference ? shortestSavedFrames : shortestNewFrames))
        return juce::Result::fail (tooShortFileMessage);

    const auto* samples = audio.getReadPointer (0);
    if (! std::all_of (samples, samples + audio.getNumSamples(), [] (float x) { return std::isfinite (x); }))
        return juce::Result::fail (notFiniteMessage);

    if (savedReference)
    {
        prepared = source;
        return juce::Result::ok();
    }

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (prepared, false), preparedRate, 1, 16, {}, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            writer.reset();
            prepared.reset();
            return juce::Result::fail (notEncodedMessage);
        }
    }

    return juce::Result::ok();
}
} // namespace teqo
