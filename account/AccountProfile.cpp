#include "account/AccountProfile.h"

#include "utilities/PngDecoding.h"

namespace teqo
{
namespace
{
constexpr int maxArtistNameCodePoints = 80;
constexpr const char* photoPrefix = "data:image/png;base64,";
constexpr int photoPrefixLength = 22;
constexpr int maxPhotoTextLength = 131095;
constexpr size_t maxPhotoBytes = 98304;
constexpr int photoSide = 128;

bool allowedInArtistName (juce::juce_wchar character)
{
    return character >= 0x20 && ! (character >= 0x7f && character <= 0x9f);
}

std::uint32_t bigEndian32 (const std::uint8_t* bytes)
{
    return (std::uint32_t (bytes[0]) << 24) | (std::uint32_t (bytes[1]) << 16) | (std::uint32_t (bytes[2]) << 8) | bytes[3];
}

bool isStandardBase64 (juce::StringRef text)
{
    for (auto p = text.text; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) && c < 0x80) && c != '+' && c != '/' && c != '=')
            return false;
    }
    return true;
}
} // namespace

bool validArtistName (const juce::String& name)
{
    if (name.length() > maxArtistNameCodePoints)
        return false;

    for (auto character : name)
        if (! allowedInArtistName (character))
            return false;

    return true;
}

bool validArtistNameBytes (const char* utf8, size_t numBytes)
{
    // Decoded by hand: the framework's reader would stop at a malformed sequence, which the rule
    // counts as one replacement character instead.
    int codePoints = 0;

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = static_cast<std::uint8_t> (utf8[i]);
        const int extra = lead < 0x80 ? 0 : (lead >= 0xc2 && lead < 0xe0) ? 1 : (lead >= 0xe0 && lead < 0xf0) ? 2
                                          : (lead >= 0xf0 && lead < 0xf5) ? 3 : -1;
        juce::juce_wchar character = 0xfffd;
        size_t length = 1;

        if (extra == 0)
        {
            character = lead;
        }
        else if (extra > 0 && i + (size_t) extra < numBytes)
        {
            juce::juce_wchar value = lead & (0x3f >> extra);
            auto valid = true;

            for (int k = 1; k <= extra && valid; ++k)
            {
                const auto next = static_cast<std::uint8_t> (utf8[i + (size_t) k]);
                valid = (next & 0xc0) == 0x80;
                value = (value << 6) | (next & 0x3f);
            }

            const juce::juce_wchar smallest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;

            if (valid && value >= smallest && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff))
            {
                character = value;
                length = (size_t) extra + 1;
            }
        }

        if (! allowedInArtistName (character) || ++codePoints > maxArtistNameCodePoints)
            return false;

        i += length;
    }

    return true;
}

juce::MemoryBlock accountProfilePhotoBytes (const juce::String& text)
{
    if (! text.startsWith (photoPrefix) || text.length() >= maxPhotoTextLength)
        return {};

    const auto base64 = text.substring (photoPrefixLength);

    // At most 131072 characters here, so the decoded size is bounded before anything is allocated.
    if (! isStandardBase64 (base64))
        return {};

    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream decoded (bytes, false);
        if (! juce::Base64::convertFromBase64 (decoded, base64))
            return {};
    }

    static constexpr std::uint8_t pngSignature[] { 137, 80, 78, 71, 13, 10, 26, 10 };
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());

    if (bytes.getSize() < 33 || bytes.getSize() > maxPhotoBytes || std::memcmp (data, pngSignature, sizeof (pngSignature)) != 0
        || std::memcmp (data + 12, "IHDR", 4) != 0 || bigEndian32 (data + 16) != (std::uint32_t) photoSide
        || bigEndian32 (data + 20) != (std::uint32_t) photoSide)
        return {};

    return bytes;
}

bool isAccountProfilePhoto (const juce::String& text)
{
    const auto bytes = accountProfilePhotoBytes (text);
    DecodedPixels pixels;
    return ! bytes.isEmpty() && decodePngPixels (bytes.getData(), bytes.getSize(), photoSide, photoSide, pixels)
           && pixels.width == photoSide && pixels.height == photoSide;
}
} // namespace teqo
