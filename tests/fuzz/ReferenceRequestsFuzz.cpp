// Arbitrary text as a page's reference request (recording or file preparation): the JSON is
// parsed and read as both, and a chunk's data decoded. Must never crash; a decoded piece keeps
// within its bounds.
#include "workspace/ReferenceRequests.h"
#include "utilities/BoundedParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = teqo::textFromUtf8 (data, size);

    // Page messages reach the readers through the bounded parser, as in the program.
    const auto message = teqo::parseJson (text);

    [[maybe_unused]] const auto record = teqo::parseReferenceRecordRequest (message);

    if (const auto request = teqo::parseReferencePrepareRequest (message))
    {
        [[maybe_unused]] const auto nameAccepted = teqo::isAcceptableReferenceName (request->name);

        juce::MemoryBlock piece;
        const auto decoded = teqo::decodeReferenceChunk (request->data, piece);
        if (decoded != (piece.getSize() >= 1 && piece.getSize() <= static_cast<std::size_t> (teqo::referenceRequests::chunkBytes)))
            std::abort();
    }

    return 0;
}
