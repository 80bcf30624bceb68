// Arbitrary bytes as the content of a Dirovi Zoda device token file: a token is read only when the
// trimmed content is exactly 64 characters of 0-9 and a-f.
#include "account/DiroviZodaStatus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto token = teqo::diroviZodaDeviceTokenFromBytes (data, size);

    if (token.isNotEmpty() && ! teqo::isDiroviZodaDeviceToken (token))
        std::abort();

    return 0;
}
