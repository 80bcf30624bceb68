#include "utilities/ImageDecoding.h"

#include <png.h>

#include <vector>

namespace teqo
{
juce::Image decodePngImage (const void* data, size_t numBytes, int maxWidth, int maxHeight)
{
    // libpng's simplified reader reports every failure as a return value; nothing jumps out.
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (data == nullptr || numBytes == 0 || png_image_begin_read_from_memory (&png, data, numBytes) == 0)
        return {};

    if (png.width == 0 || png.height == 0 || png.width > (png_uint_32) maxWidth || png.height > (png_uint_32) maxHeight)
    {
        png_image_free (&png);
        return {};
    }

    png.format = PNG_FORMAT_BGRA;
    const auto width = (int) png.width;
    const auto height = (int) png.height;
    std::vector<std::uint8_t> pixels ((size_t) width * (size_t) height * 4);

    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto* source = pixels.data() + (size_t) y * (size_t) width * 4;

        for (int x = 0; x < width; ++x, source += 4)
        {
            bitmap.setPixelColour (x, y, juce::Colour (source[2], source[1], source[0], source[3]));
        }
    }

    return image;
}
} // namespace teqo
