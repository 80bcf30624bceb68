#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace teqo
{
// The disk side of a long take: a temporary 32-bit float WAV file that a writer thread of its
// own fills from a lock-free FIFO. The audio thread only copies into the FIFO; it never wakes
// the writer (waking takes a lock), which instead drains the FIFO every few milliseconds.
class CaptureSpool final : private juce::Thread
{
public:
    static constexpr int chunkSamples = 4096;
    static constexpr int fifoSamples = 65536;
    static constexpr int fileBufferBytes = 32768;
    static constexpr int drainIntervalMilliseconds = 5;

    // Opens the temporary file and starts the writer thread; hasWriter() tells whether that
    // worked. Message thread.
    CaptureSpool (double sampleRate, int numChannels);

    // Writes every queued sample, stops the thread and deletes the temporary file. Message thread.
    ~CaptureSpool() override;

    CaptureSpool (const CaptureSpool&) = delete;
    CaptureSpool& operator= (const CaptureSpool&) = delete;

    // True when samples can be spooled; any thread.
    bool hasWriter() const noexcept { return writer != nullptr; }

    // Takes numSamples (at most chunkSamples) of `block` from `offset`, channel c from block
    // channel min(c, block channels - 1), non-finite samples as 0. False when the FIFO has no
    // room for all of them (the disk cannot keep up). Audio thread; no lock, no allocation.
    bool write (const juce::AudioBuffer<float>& block, int offset, int numSamples) noexcept;

    // Writes every queued sample and completes the file, so that it can be read back; the
    // spool takes no more samples afterwards. Waits for a write under way, however slow the
    // disk: the writer is never stopped in the middle of one. Message thread.
    void close();

    // Keeps the spool file on disk when the spool goes, renamed to a name of its own beside
    // the temporary one (a take that could not be read back whole); the kept file, or none
    // when it could not be kept. Message thread, after close().
    juce::File keepFile();

    // Samples waiting in the FIFO for the writer; any thread.
    int queuedSamples() const noexcept { return fifo.getNumReady(); }

    // The spool file; message thread.
    const juce::File& file() const noexcept { return spoolFile.getFile(); }

private:
    void run() override;

    // Moves what the FIFO holds into the file; the number of samples moved. Writer thread, or
    // the closing thread once the writer thread has stopped.
    int drain();

    juce::AbstractFifo fifo { fifoSamples };
    juce::AudioBuffer<float> fifoBuffer;
    juce::TemporaryFile spoolFile { ".wav" };
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int flushIntervalSamples = 0;
    int samplesSinceFlush = 0;
};
} // namespace teqo
