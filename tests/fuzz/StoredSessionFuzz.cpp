// Arbitrary bytes as the stored session file. A session read from them carries a token fit for
// headers, and writing it again gives bytes that read back as the same session.
#include "account/StoredSession.h"
#include "service/AccessToken.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto session = teqo::readStoredSessionBytes (data, size);

    if (! session.has_value())
        return 0;

    if (! teqo::validAccessToken (session->accessToken))
        std::abort();

    const auto bytes = teqo::storedSessionBytes (session->userName, session->accessToken);
    const auto again = teqo::readStoredSessionBytes (bytes.getData(), bytes.getSize());

    if (! again.has_value() || again->userName != session->userName || again->accessToken != session->accessToken)
        std::abort();

    return 0;
}
