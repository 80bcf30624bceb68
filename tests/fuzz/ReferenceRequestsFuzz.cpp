// Arbitrary text as a page's reference request (recording or file preparation): the JSON is
// parsed and read as both, and a chunk's data decoded. Must never crash; a decoded piece keeps
// within its bounds.
#include "workspace/ReferenceRequests.h"
#include "workspace/WorkspaceJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));

    // The framework's parser overflows on over-long numbers: such text never reaches a reader.
    if (! teqo::workspaceJson::numbersFit (text))
        return 0;

    const auto message = juce::JSON::parse (text);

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
