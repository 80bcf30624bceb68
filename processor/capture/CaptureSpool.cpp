#include "processor/capture/CaptureSpool.h"

#include <cmath>
#include <cstdio>

namespace teqo
{
CaptureSpool::CaptureSpool (double sampleRate, int numChannels)
    : juce::Thread ("TEQO capture writer"),
      fifoBuffer (numChannels, fifoSamples),
      flushIntervalSamples (juce::jmax (1, (int) sampleRate))
{
    auto stream = std::make_unique<juce::FileOutputStream> (spoolFile.getFile(), fileBufferBytes);

    if (stream->failedToOpen())
        return;

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));

    if (writer == nullptr)
        return;

    stream.release(); // the writer owns it now
    startThread (juce::Thread::Priority::normal);
}

CaptureSpool::~CaptureSpool()
{
    close();
    // The temporary file deletes itself with spoolFile.
}

void CaptureSpool::close()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);

    if (writer != nullptr)
    {
        drain();
        writer.reset(); // completes the WAV header
    }
}

juce::File CaptureSpool::keepFile()
{
    const auto temporary = spoolFile.getFile();

    if (! temporary.existsAsFile())
        return {};

    const auto kept = temporary.getSiblingFile ("TEQO unsaved take " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S") + ".wav")
                          .getNonexistentSibling (true);

    // A rename within the folder, never a copy; the temporary file then has nothing left to delete.
    return std::rename (temporary.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) == 0 ? kept : juce::File();
}

bool CaptureSpool::write (const juce::AudioBuffer<float>& block, int offset, int numSamples) noexcept
{
    if (writer == nullptr || block.getNumChannels() == 0)
        return false;

    if (numSamples <= 0)
        return true;

    jassert (numSamples <= chunkSamples);
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    if (size1 + size2 < numSamples)
        return false; // nothing is taken

    for (int channel = 0; channel < fifoBuffer.getNumChannels(); ++channel)
    {
        const auto* source = block.getReadPointer (juce::jmin (channel, block.getNumChannels() - 1), offset);
        auto* destination = fifoBuffer.getWritePointer (channel);

        for (int i = 0; i < size1; ++i)
            destination[start1 + i] = std::isfinite (source[i]) ? source[i] : 0.0f;

        for (int i = 0; i < size2; ++i)
            destination[start2 + i] = std::isfinite (source[size1 + i]) ? source[size1 + i] : 0.0f;
    }

    fifo.finishedWrite (numSamples);
    return true;
}

void CaptureSpool::run()
{
    while (! threadShouldExit())
        if (drain() == 0)
            wait (drainIntervalMilliseconds);
}

int CaptureSpool::drain()
{
    const auto scope = fifo.read (fifo.getNumReady());

    if (scope.blockSize1 > 0)
        writer->writeFromAudioSampleBuffer (fifoBuffer, scope.startIndex1, scope.blockSize1);

    if (scope.blockSize2 > 0)
        writer->writeFromAudioSampleBuffer (fifoBuffer, scope.startIndex2, scope.blockSize2);

    const auto moved = scope.blockSize1 + scope.blockSize2;
    samplesSinceFlush += moved;

    // A crash loses at most about a second of the spooled take.
    if (samplesSinceFlush >= flushIntervalSamples)
    {
        writer->flush();
        samplesSinceFlush = 0;
    }

    return moved;
}
} // namespace teqo
