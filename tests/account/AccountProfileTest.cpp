#include "account/AccountProfile.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
juce::String profilePhotoText (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
}

struct NameCase
{
    const char* name;
    juce::String artistName;
    bool valid;
};

class ArtistNames : public ::testing::TestWithParam<NameCase> {};

TEST_P (ArtistNames, FollowTheServicesRule)
{
    EXPECT_EQ (teqo::validArtistName (GetParam().artistName), GetParam().valid);
    const auto utf8 = GetParam().artistName.toRawUTF8();
    EXPECT_EQ (teqo::validArtistNameBytes (utf8, std::strlen (utf8)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P (
    Names, ArtistNames,
    ::testing::Values (NameCase { "empty", "", true },
                       NameCase { "codePoints80", juce::String::repeatedString (juce::String::charToString (0x00e9), 80), true },
                       NameCase { "codePoints81", juce::String::repeatedString ("a", 81), false },
                       NameCase { "unitSeparator", juce::String ("a") + juce::String::charToString (0x1f), false },
                       NameCase { "nextLine", juce::String ("a") + juce::String::charToString (0x85), false },
                       NameCase { "delete", juce::String ("a") + juce::String::charToString (0x7f), false },
                       NameCase { "plain", "Anna Mae", true }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (ArtistNameBytes, AMalformedSequenceCountsAsOneAllowedCharacter)
{
    const char malformed[] { 'a', char (0xc3), 'b', char (0xff), char (0xe2), char (0x82) };
    EXPECT_TRUE (teqo::validArtistNameBytes (malformed, sizeof (malformed)));

    const std::string eightyMalformed (80, char (0xff));
    EXPECT_TRUE (teqo::validArtistNameBytes (eightyMalformed.data(), eightyMalformed.size()));
    EXPECT_FALSE (teqo::validArtistNameBytes ((eightyMalformed + "a").data(), 81));
}

TEST (AccountProfilePhoto, TakesOnlyA128SquarePngDataUrl)
{
    EXPECT_EQ (teqo::accountProfilePhoto (profilePhotoText (128, 128)).getWidth(), 128);
    EXPECT_FALSE (teqo::accountProfilePhoto (profilePhotoText (128, 127)).isValid());
    EXPECT_FALSE (teqo::accountProfilePhoto (profilePhotoText (128, 128).replace ("image/png", "image/PNG")).isValid());
    EXPECT_FALSE (teqo::accountProfilePhoto ("data:image/png;base64,").isValid());

    juce::Image image (juce::Image::RGB, 128, 128, true);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (image, jpeg);
    EXPECT_FALSE (teqo::accountProfilePhoto ("data:image/png;base64," + juce::Base64::toBase64 (jpeg.getData(), jpeg.getDataSize())).isValid());
}

TEST (AccountProfilePhoto, RefusesTooManyBytesBeforeDecodingTheImage)
{
    // A valid header followed by noise: 98305 bytes, one more than the text can carry.
    juce::MemoryOutputStream bytes;
    juce::MemoryOutputStream png;
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::PNGImageFormat().writeImageToStream (image, png);
    bytes.write (png.getData(), 33);
    juce::Random random (7);
    for (int i = 33; i < 98305; ++i)
        bytes.writeByte ((char) random.nextInt (256));

    const auto text = "data:image/png;base64," + juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize());
    EXPECT_TRUE (teqo::accountProfilePhotoBytes (text).isEmpty());

    // One byte less fits, and only the image decoder can refuse it.
    const auto fitting = "data:image/png;base64," + juce::Base64::toBase64 (bytes.getData(), 98304);
    EXPECT_EQ (teqo::accountProfilePhotoBytes (fitting).getSize(), 98304u);
    EXPECT_FALSE (teqo::accountProfilePhoto (fitting).isValid());
}
} // namespace
