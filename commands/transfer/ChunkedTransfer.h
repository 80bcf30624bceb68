#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// A file the page streams to native code: a begin names the transfer and its size, pieces of
// standard base64 follow at the exact byte offset received so far, an end hands the bytes over
// and an abort discards them. The commands that use it (the clone reference's and the audio
// import's) keep their own gates and texts; this holds the bytes and the rules they share.
// Offsets and sizes count decoded bytes. Message thread; no lock.
class ChunkedTransfer
{
public:
    // The most base64 characters one piece may carry.
    static constexpr int maximumPieceCharacters = 350000;

    // Starts a transfer with this id and announced size, discarding any other. The caller has
    // checked both.
    void open (const juce::String& transferId, juce::int64 size);

    // Back to no transfer: no id, no bytes, size 0.
    void reset();

    // True when a transfer runs and the id names it. An empty id names no transfer.
    bool isTransfer (const juce::String& transferId) const noexcept;

    // Appends one piece: it must start at the byte count received so far, carry at most
    // maximumPieceCharacters characters of base64 that decode to at least one byte, and stay
    // within the announced size. False, changing nothing, when any of these fails.
    bool append (juce::int64 offset, const juce::String& base64);

    // True when exactly the announced size arrived.
    bool isComplete() const noexcept;

    const juce::String& id() const noexcept { return transferId; }
    juce::int64 expectedSize() const noexcept { return size; }
    juce::int64 receivedSize() const noexcept { return static_cast<juce::int64> (received.getSize()); }
    const juce::MemoryBlock& bytes() const noexcept { return received; }

private:
    juce::String transferId;
    juce::int64 size = 0;
    juce::MemoryBlock received;
};
} // namespace teqo
