#include "utilities/ImageDecoding.h"

#include "utilities/JpegDecoding.h"
#include "utilities/PngDecoding.h"

namespace teqo
{
namespace
{
juce::Image imageOf (const DecodedPixels& pixels)
{
    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const auto* source = pixels.bgra.data();

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x, source += 4)
            bitmap.setPixelColour (x, y, juce::Colour (source[2], source[1], source[0], source[3]));

    return image;
}
} // namespace

juce::Image decodePngImage (const void* data, size_t numBytes, int maxWidth, int maxHeight)
{
    DecodedPixels pixels;
    return decodePngPixels (data, numBytes, maxWidth, maxHeight, pixels) ? imageOf (pixels) : juce::Image();
}

juce::Image decodeJpegImage (const void* data, size_t numBytes, int maxWidth, int maxHeight)
{
    DecodedPixels pixels;
    return decodeJpegPixels (data, numBytes, maxWidth, maxHeight, pixels) ? imageOf (pixels) : juce::Image();
}
} // namespace teqo
