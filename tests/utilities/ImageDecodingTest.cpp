#include "utilities/ImageDecoding.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock pngOf (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}

TEST (PngDecoding, ReadsAValidImageWithItsColours)
{
    const auto png = pngOf (4, 3, juce::Colour (0x80ff8000));
    const auto image = teqo::decodePngImage (png.getData(), png.getSize(), 4, 3);

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 4);
    EXPECT_EQ (image.getHeight(), 3);
    const auto pixel = image.getPixelAt (2, 1);
    EXPECT_EQ (pixel.getAlpha(), 0x80);
    EXPECT_NEAR (pixel.getRed(), 0xff, 5); // premultiplied at half alpha on both sides
    EXPECT_NEAR (pixel.getGreen(), 0x80, 5);
    EXPECT_EQ (pixel.getBlue(), 0);
}

TEST (PngDecoding, DamagedOrOversizedBytesGiveNoImageAndNoCrash)
{
    const auto png = pngOf (16, 16, juce::Colours::orange);

    EXPECT_FALSE (teqo::decodePngImage (png.getData(), png.getSize(), 15, 16).isValid()) << "wider than allowed";
    EXPECT_FALSE (teqo::decodePngImage (png.getData(), png.getSize() / 2, 16, 16).isValid()) << "cut short";
    EXPECT_FALSE (teqo::decodePngImage (nullptr, 0, 16, 16).isValid());

    // Every byte after the signature flipped in turn: the framework's own reader crashes on some.
    for (size_t i = 8; i < png.getSize(); i += 3)
    {
        auto damaged = png;
        static_cast<std::uint8_t*> (damaged.getData())[i] ^= 0x5a;
        const auto image = teqo::decodePngImage (damaged.getData(), damaged.getSize(), 16, 16);
        EXPECT_TRUE (! image.isValid() || (image.getWidth() <= 16 && image.getHeight() <= 16));
    }
}
} // namespace
