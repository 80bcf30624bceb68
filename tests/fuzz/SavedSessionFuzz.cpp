// Arbitrary bytes as the saved session file: a session is read only as a user name and a token
// fit for request headers, split at the one separator.
#include "editor/EditorSession.h"
#include "service/AccessToken.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto session = teqo::parseSavedSession (juce::MemoryBlock (data, size));

    if (session.has_value() && (! teqo::validAccessToken (session->accessToken) || session->userName.containsChar (0x1f)))
        std::abort();

    return 0;
}
