// Arbitrary bytes as a JPEG photo: the decoder gives a whole image within the bound or nothing,
// never reads out of its bytes, and a damaged file never returns into a frame that has ended.
#include "utilities/JpegDecoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A small bound keeps each input quick; the bound's check is the same at any size.
    constexpr int bound = 512;
    teqo::DecodedPixels pixels;

    if (! teqo::decodeJpegPixels (data, size, bound, bound, pixels))
    {
        if (pixels.width != 0 || pixels.height != 0 || ! pixels.bgra.empty())
            std::abort();

        return 0;
    }

    if (pixels.width < 1 || pixels.width > bound || pixels.height < 1 || pixels.height > bound
        || pixels.bgra.size() != (std::size_t) pixels.width * (std::size_t) pixels.height * 4)
        std::abort();

    // A photo is opaque.
    for (std::size_t alpha = 3; alpha < pixels.bgra.size(); alpha += 4)
        if (pixels.bgra[alpha] != 0xff)
            std::abort();

    return 0;
}
