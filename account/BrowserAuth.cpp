#include "account/BrowserAuth.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <cerrno>
#include <cstdint>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/random.h>
#endif

namespace teqo::browserAuth
{
namespace
{
constexpr int tokenLength = 43;
constexpr std::size_t tokenBytes = 32;

bool tokenCharacter (juce::juce_wchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Fills the bytes from the kernel's random source; false when it cannot.
bool secureRandomBytes (std::uint8_t* bytes, std::size_t size)
{
#if JUCE_LINUX || JUCE_BSD
    std::size_t filled = 0;

    while (filled < size)
    {
        const auto got = ::getrandom (bytes + filled, size - filled, 0);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        filled += (std::size_t) got;
    }

    return true;
#else
    juce::ignoreUnused (bytes, size);
    return false;
#endif
}
} // namespace

juce::String base64url (const void* data, std::size_t size)
{
    return juce::Base64::toBase64 (data, size).replaceCharacter ('+', '-').replaceCharacter ('/', '_').removeCharacters ("=");
}

juce::String challenge (const juce::String& verifier)
{
    const juce::SHA256 digest (verifier.toRawUTF8(), verifier.getNumBytesAsUTF8());
    const auto raw = digest.getRawData();
    return base64url (raw.getData(), raw.getSize());
}

bool secret (const juce::String& text)
{
    if (text.length() != tokenLength)
        return false;

    for (auto c : text)
        if (! tokenCharacter (c))
            return false;

    return true;
}

juce::String newToken()
{
    std::array<std::uint8_t, tokenBytes> bytes {};

    if (! secureRandomBytes (bytes.data(), bytes.size()))
        return {};

    return base64url (bytes.data(), bytes.size());
}
} // namespace teqo::browserAuth
