#include "service/AccessToken.h"

namespace teqo
{
bool validAccessToken (const juce::String& token)
{
    static constexpr int maxCodePoints = 512;

    if (token.isEmpty() || token.length() > maxCodePoints)
        return false;

    for (auto character : token)
        if (character < 0x20 || (character >= 0x7f && character <= 0x9f))
            return false;

    return true;
}
} // namespace teqo
