#include "commands/transfer/ChunkedTransfer.h"

#include "workspace/ReferenceRequests.h"


namespace teqo
{
void ChunkedTransfer::open (const juce::String& newId, juce::int64 newSize)
{
    reset();
    transferId = newId;
    size = newSize;
}

void ChunkedTransfer::reset()
{
    transferId = {};
    size = 0;
    received.reset();
}

bool ChunkedTransfer::isTransfer (const juce::String& candidate) const noexcept
{
    return transferId.isNotEmpty() && candidate == transferId;
}

bool ChunkedTransfer::append (juce::int64 offset, const juce::String& base64)
{
    if (transferId.isEmpty() || offset != receivedSize())
        return false;

    juce::MemoryBlock piece;

    if (! decodeReferenceChunk (base64, piece, maximumPieceCharacters)
        || static_cast<juce::int64> (piece.getSize()) > size - receivedSize())
        return false;

    received.append (piece.getData(), piece.getSize());
    return true;
}

bool ChunkedTransfer::isComplete() const noexcept
{
    return transferId.isNotEmpty() && receivedSize() == size;
}
} // namespace teqo
