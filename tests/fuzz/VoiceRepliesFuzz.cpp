// Arbitrary bytes as the voices' outside input: a private voice reply and the page's read and
// change payloads, and a clone reference upload reply under the status the first byte picks.
// What a checker accepts must keep the bounds the page and the requests rely on.
#include "account/CloneReferenceRules.h"
#include "account/PrivateVoiceRules.h"
#include "utilities/BoundedParsing.h"
#include "workspace/RecipeIdentity.h"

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

void checkPublic (const juce::var& result)
{
    if (result.isVoid())
        return;

    const std::pair<const char*, int> lists[] = { { "voices", 100 }, { "events", 20 }, { "avatars", 20 }, { "shares", 50 }, { "usage", 20 } };

    for (const auto& [name, limit] : lists)
    {
        const auto* entries = result[name].getArray();
        require (entries != nullptr && entries->size() <= limit);

        for (const auto& entry : *entries)
            for (const auto& property : entry.getDynamicObject()->getProperties())
                require (! property.value.isString() || property.value.toString().length() <= 256 || property.name.toString() == "photo");
    }

    require (result["has_more"].isBool());
    // Normalising again changes nothing but the status the output no longer has.
    auto again = result.clone();
    again.getDynamicObject()->setProperty ("status", "success");
    require (juce::JSON::toString (teqo::privateVoicePublic (again), true) == juce::JSON::toString (result, true));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const juce::MemoryBlock body (data + 1, size - 1);
    const auto status = data[0] % 2 == 0 ? 200 : (int) data[0];

    const auto uploaded = teqo::uploadedReferenceFromReply (status, body);
    require (uploaded.isVoid() || teqo::cloneIdentity (uploaded).isNotEmpty());

    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data + 1), (int) size - 1))
        return 0;

    const auto value = teqo::parseJson (juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) size - 1));
    checkPublic (teqo::privateVoicePublic (value));

    const auto change = teqo::privateVoiceChange (value);
    require (change.isVoid() || change["request_id"].toString().length() == 36);

    if (const auto body1 = teqo::privateVoiceChangeBody (value, "tok"))
        require ((*body1)["access_token"].toString() == "tok" && (*body1)["change"].isObject());

    if (const auto body2 = teqo::privateVoiceReadBody (value, "tok"))
        require ((*body2)["access_token"].toString() == "tok");

    teqo::privateVoiceServerMessage (value);
    teqo::cloneUploadCurrent (value, 3);
    teqo::cloneConfirmation (value);
    return 0;
}
