#include "utilities/PngDecoding.h"

#include <png.h>

namespace teqo
{
bool decodePngPixels (const void* data, std::size_t numBytes, int maxWidth, int maxHeight, DecodedPixels& pixels)
{
    pixels = {};

    // libpng's simplified reader reports every failure as a return value; nothing jumps out.
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (data == nullptr || numBytes == 0 || maxWidth <= 0 || maxHeight <= 0
        || png_image_begin_read_from_memory (&png, data, numBytes) == 0)
        return false;

    if (png.width == 0 || png.height == 0 || png.width > (png_uint_32) maxWidth || png.height > (png_uint_32) maxHeight)
    {
        png_image_free (&png);
        return false;
    }

    png.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> bgra ((std::size_t) png.width * (std::size_t) png.height * 4);

    if (png_image_finish_read (&png, nullptr, bgra.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return false;
    }

    pixels.width = (int) png.width;
    pixels.height = (int) png.height;
    pixels.bgra = std::move (bgra);
    return true;
}
} // namespace teqo
