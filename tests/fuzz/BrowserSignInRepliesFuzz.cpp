// Arbitrary bytes as a reply body of the browser sign-in and linked-provider endpoints, read by
// every check the sign-in makes of one: the start reply in each mode, the account step, the
// session, the provider link and the provider list. No input may crash or reach undefined
// behaviour, and what a check accepts must keep the promises the sign-in relies on.
#include "account/AccountProfile.h"
#include "account/BrowserAuth.h"
#include "account/BrowserSignInReplies.h"
#include "service/AccessToken.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    namespace replies = teqo::browserSignIn;
    namespace browserAuth = teqo::browserAuth;

    const juce::MemoryBlock body (data, size);
    const auto reply = replies::transportReply (200, body);

    if (reply.getDynamicObject() == nullptr || (int) reply.getProperty ("http_status", -1) != 200)
        std::abort();

    for (const auto mode : { 0, 1, 2, 3 })
    {
        const auto start = replies::readStartReply (reply, "pkce-loopback-v1", (mode & 1) != 0, (mode & 2) != 0);

        if (start.deviceCode.isNotEmpty() && ! browserAuth::secret (start.deviceCode))
            std::abort();

        if (start.accepted && (! browserAuth::secret (start.browserCode) || start.expiresInSeconds < 1 || start.expiresInSeconds > 300))
            std::abort();
    }

    const auto step = replies::readAccountStep (reply);
    if (step.valid != browserAuth::secret (step.continuation) || (step.existingEmail && step.canCreate))
        std::abort();

    const auto session = replies::readSession (reply);
    if (session.verdict == replies::Session::Verdict::accepted
        && (! teqo::validAccessToken (session.accessToken) || session.userName.isEmpty() || session.userName.length() > 320
            || session.userId.isEmpty() || session.userId.length() > 256 || session.models.isEmpty()))
        std::abort();

    replies::linkConfirmed (reply, "google");

    const auto connections = replies::readConnectionsReply (200, reply, [] (const juce::String& photo)
    {
        return ! teqo::accountProfilePhotoBytes (photo).isEmpty();
    });

    if (const auto* providers = connections.providers.getArray(); providers != nullptr && providers->size() > 2)
        std::abort();

    return 0;
}
