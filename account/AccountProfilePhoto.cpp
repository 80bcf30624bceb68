// The photo's decoding needs the GUI modules; its checks (AccountProfile.cpp) do not.

#include "account/AccountProfile.h"

#include "utilities/ImageDecoding.h"

namespace teqo
{
juce::Image accountProfilePhoto (const juce::String& text)
{
    static constexpr int photoSide = 128;
    const auto bytes = accountProfilePhotoBytes (text);

    if (bytes.isEmpty())
        return {};

    auto image = decodePngImage (bytes.getData(), bytes.getSize(), photoSide, photoSide);

    if (image.getWidth() != photoSide || image.getHeight() != photoSide)
        return {};

    return image;
}
} // namespace teqo
