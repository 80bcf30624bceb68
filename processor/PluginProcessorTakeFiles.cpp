// WAV copies of takes and processed results in the product folder.

#include "processor/PluginProcessor.h"
#include "processor/capture/TakeFiles.h"

#include <cmath>

juce::String AudioPluginAudioProcessor::doDumpBuffer (bool processed)
{
    if (! processed && ! recordData.load())
        finishCaptureSpool();

    const auto productPath = teqo::getTeqoPath (teqo::inStandaloneProgram (wrapperType));

    if (productPath.isEmpty())
        return {};

    const auto folder = juce::File (productPath).getChildFile (processed ? "Processed" : "User Recordings");

    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};

    const auto workerId = worker ? juce::Uuid().toString() : juce::String();
    const auto file = teqo::nonexistentChildFile (folder, teqo::takeFileStem (juce::Time::getCurrentTime(), processed, voice, workerId), ".wav");

    // The name is one path component of the folder, whatever the voice was called.
    if (file.getParentDirectory() != folder)
        return {};

    juce::MemoryBlock bytes;

    if (processed)
    {
        if (! dumpToMemoryBlock (bytes, (float) clipPositionSampleRate, true, true))
            return {};
    }
    else
    {
        const auto length = recordBufferLen.load();
        const auto rate = clipPositionSampleRate;

        if (length <= 0 || length > recordBuffer.getNumSamples() || recordBuffer.getNumChannels() < 1 || ! std::isfinite (rate) || rate <= 0.0)
            return {};

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                              (unsigned int) recordBuffer.getNumChannels(), 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (recordBuffer, 0, (int) length))
            return {};
    }

    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        return {};

    return file.getFullPathName();
}
