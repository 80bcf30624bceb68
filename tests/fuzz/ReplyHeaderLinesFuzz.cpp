// Arbitrary header lines of a service reply, as libcurl hands them to the transport one at a time:
// gathering them must never crash or behave undefined, a status line starts a new set, and only
// a Content-Length beyond the cap stops the transfer.
#include "service/ServiceTransport.h"
#include "utilities/BoundedParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t cap = 1048576;
    const auto* text = reinterpret_cast<const char*> (data);
    juce::StringPairArray headers (true);
    teqo::ReplyHeaderLines state;

    for (std::size_t start = 0; start < size;)
    {
        auto end = start;

        while (end < size && text[end] != '\n')
            ++end;

        end = std::min (end + 1, size);

        if (! teqo::addReplyHeaderLine (headers, state, text + start, end - start, cap))
        {
            // Only an announced body beyond the cap stops a transfer.
            if (! teqo::textFromUtf8 (text + start, end - start).containsIgnoreCase ("content-length"))
                std::abort();

            break;
        }

        if (teqo::textFromUtf8 (text + start, end - start).startsWith ("HTTP/") && headers.size() != 0)
            std::abort();

        start = end;
    }

    return 0;
}
