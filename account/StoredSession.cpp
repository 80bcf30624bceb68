#include "account/StoredSession.h"

#include "service/AccessToken.h"
#include "utilities/PrivateFile.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <vector>

namespace teqo
{
namespace
{
constexpr char separator = 0x1f;

// Far beyond any user name and a 512-code-point token; a larger file is no session of ours and
// is not read into memory.
constexpr juce::int64 largestSessionFile = 64 * 1024;

// Well-formed UTF-8: no stray or missing continuation byte, no overlong form, no surrogate, nothing
// above U+10FFFF. (The framework's own check lets some malformed sequences through, which then
// decode to other text than the file holds.)
bool isWellFormedUtf8 (const char* text, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (text);

    for (std::size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;

        if (extra < 0 || size - i <= (std::size_t) extra)
            return false;

        // The second byte's range depends on the lead; it rules out overlong forms, surrogates
        // and code points above U+10FFFF.
        const auto second = bytes[i + 1];
        const auto low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
        const auto high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;

        if (second < low || second > high)
            return false;

        for (int k = 2; k <= extra; ++k)
            if ((bytes[i + (std::size_t) k] & 0xc0) != 0x80)
                return false;

        i += (std::size_t) extra + 1;
    }

    return true;
}
} // namespace

juce::File storedSessionFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Teqo").getChildFile ("session.dat");
}

juce::MemoryBlock storedSessionBytes (const juce::String& userName, const juce::String& accessToken)
{
    juce::MemoryBlock bytes;
    bytes.append (userName.toRawUTF8(), userName.getNumBytesAsUTF8());
    bytes.append (&separator, 1);
    bytes.append (accessToken.toRawUTF8(), accessToken.getNumBytesAsUTF8());
    return bytes;
}

std::optional<StoredSession> readStoredSessionBytes (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > (std::size_t) largestSessionFile)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);
    std::vector<juce::String> parts;
    std::size_t start = 0;

    for (std::size_t i = 0; i <= size; ++i)
    {
        const auto ended = i == size;

        if (! ended && bytes[i] == 0)
            return std::nullopt;

        if (! ended && bytes[i] != separator)
            continue;

        // The text after the last separator is a part only when there is some.
        if (ended && i == start && ! parts.empty())
            break;

        const auto length = (int) (i - start);

        if (! isWellFormedUtf8 (bytes + start, (std::size_t) length))
            return std::nullopt;

        parts.push_back (juce::String::fromUTF8 (bytes + start, length));
        start = i + 1;
    }

    if (parts.size() != 2 || ! validAccessToken (parts[1]))
        return std::nullopt;

    return StoredSession { parts[0], parts[1] };
}

bool writeAccessTokenToDisk (const juce::String& userName, const juce::String& accessToken)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! validAccessToken (accessToken))
        return false;

    return replacePrivateFile (storedSessionFile(), storedSessionBytes (userName, accessToken));
}

std::optional<StoredSession> readStoredSession()
{
    const auto file = storedSessionFile();

    if (! file.existsAsFile() || file.getSize() > largestSessionFile)
        return std::nullopt;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return std::nullopt;

    return readStoredSessionBytes (bytes.getData(), bytes.getSize());
}

void deleteStoredSession()
{
    JUCE_ASSERT_MESSAGE_THREAD
    storedSessionFile().deleteFile();
}
} // namespace teqo
