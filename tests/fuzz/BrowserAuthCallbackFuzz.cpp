// Arbitrary bytes as a request that reaches the loopback listener of a browser sign-in: the
// check must take any bytes without a crash or undefined behaviour, and a request it lets
// through must be the whole GET it promises, with a code in the token form or a cancellation.
#include "account/BrowserAuth.h"
#include "account/BrowserAuthHttp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const teqo::browserAuth::CallbackTarget target { "127.0.0.1:49152", "/teqo-auth/PathTokenPathTokenPathTokenPathTokenPat",
                                                            "StateTokenStateTokenStateTokenStateTokenSta", "https://teqo.test" };
    const std::string_view request (reinterpret_cast<const char*> (data), size);
    const auto callback = teqo::browserAuth::checkCallbackRequest (request, target);

    if (! callback.valid)
        return 0;

    if (size > teqo::browserAuth::maxRequestCharacters || request.substr (0, 4) != "GET " || request.substr (size - 4) != "\r\n\r\n"
        || request.find (target.hostHeader.toRawUTF8()) == std::string_view::npos)
        std::abort();

    if (callback.canceled ? callback.code.isNotEmpty() : ! teqo::browserAuth::secret (callback.code))
        std::abort();

    return 0;
}
