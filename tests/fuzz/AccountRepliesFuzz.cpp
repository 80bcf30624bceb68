// Arbitrary bytes as the body of an account reply, read by every reader of the account interface
// under the status the first byte picks: sign-in, account information, checkout link, cloud audio
// recovery and profile. What a reader accepts must keep the promises the callers rely on.
#include "account/AccountProfile.h"
#include "account/AccountReplies.h"
#include "service/AccessToken.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

// What the page may be shown of the recovery setting: both flags, and only counts and an expiry
// within their bounds.
void checkRecovery (const juce::var& setting)
{
    if (setting.isVoid())
        return;

    require (setting["enabled"].isBool() && setting["eligible"].isBool() && setting["available"].isBool());

    for (const auto* key : { "used_bytes", "reserved_bytes", "limit_bytes", "available_bytes" })
        if (setting.hasProperty (key))
            require ((setting[key].isInt() || setting[key].isInt64()) && (juce::int64) setting[key] >= 0
                     && (juce::int64) setting[key] < (juce::int64 (1) << 53));

    if (setting.hasProperty ("next_expiry"))
        require (setting["next_expiry"].toString().length() <= 40);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static constexpr int statuses[] { 0, 200, 302, 401, 404, 408, 429, 500 };

    teqo::JobHttpReply reply;
    reply.status = size > 0 ? statuses[data[0] % 8] : 200;
    reply.body = juce::MemoryBlock (size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);

    const auto object = teqo::accountReplyObject (reply);

    const auto login = teqo::readLoginReply (object);
    require (login.error.isNotEmpty() != teqo::validAccessToken (login.accessToken));
    require (login.error.isNotEmpty() || login.userId.isNotEmpty());

    const auto info = teqo::readInfoReply (object);
    require (info.error.isNotEmpty() || info.balance < (std::uint64_t (1) << 31));

    const auto payLink = teqo::readPayLinkReply (object);
    require (payLink.error.isNotEmpty() != payLink.link.isNotEmpty());

    const auto recovery = teqo::readAudioRecoveryReply (reply);
    checkRecovery (recovery.setting);
    require (recovery.setting.isVoid() != recovery.message.isEmpty());

    const auto profile = teqo::readAccountProfileReply (reply, [] (const juce::String& photo)
    {
        return ! teqo::accountProfilePhotoBytes (photo).isEmpty();
    });

    if (! profile.isVoid())
    {
        require (teqo::validArtistName (profile["artistName"].toString()));
        checkRecovery (profile["audioRecovery"]);
    }

    return 0;
}
