#include "account/PrivateVoiceRules.h"

#include "account/AccountProfile.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
constexpr int maxText = 256;
constexpr const char* cursorAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

bool integerIn (const juce::var& value, juce::int64 low, juce::int64 high)
{
    if (! value.isInt() && ! value.isInt64())
        return false;

    const auto number = (juce::int64) value;
    return number >= low && number <= high;
}

int characters (const juce::String& text)
{
    return (int) text.getCharPointer().length();
}

bool isUuid (const juce::var& value)
{
    if (! value.isString())
        return false;

    const auto text = value.toString();

    if (characters (text) != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = text[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;

        if (hyphenPlace ? c != '-' : juce::CharacterFunctions::getHexDigitValue (c) < 0)
            return false;
    }

    return true;
}

bool isCursor (const juce::var& value, int minimum)
{
    if (! value.isString())
        return false;

    const auto text = value.toString();
    const auto length = characters (text);
    return length >= minimum && length <= maxText && text.containsOnly (cursorAlphabet);
}

juce::var object()
{
    return juce::var (new juce::DynamicObject());
}

void set (juce::var& target, const juce::Identifier& key, const juce::var& value)
{
    target.getDynamicObject()->setProperty (key, value);
}

const char* const keptMembers[] = { "model_id", "name", "owned", "revision", "archived_at", "owner", "avatar_id", "photo",
                                    "sequence", "actor", "action", "created_at", "id", "removed_at", "recipient",
                                    "expires_at", "revoked_at", "active" };
const char* const usageMembers[] = { "id", "actor", "created_at", "duration_seconds" };
const char* const metadataMembers[] = { "recipient", "expires_at", "archived", "before_avatar", "after_avatar",
                                        "share_id", "before_owner", "after_owner" };

struct ListRule
{
    const char* name;
    int maxEntries;
};

const ListRule lists[] = { { "voices", 100 }, { "events", 20 }, { "avatars", 20 }, { "shares", 50 }, { "usage", 20 } };

bool isPlainValue (const juce::var& value)
{
    return value.isBool() || value.isInt() || value.isInt64() || value.isString();
}

// One entry rebuilt; none when a member makes the whole reply unacceptable.
std::optional<juce::var> rebuiltEntry (const juce::var& entry, bool usage, bool events)
{
    if (! entry.isObject() || entry.getDynamicObject() == nullptr)
        return std::nullopt;

    auto result = object();

    auto copyMember = [&] (const char* key) -> bool
    {
        const auto& value = entry[key];

        if (value.isVoid() || value.isUndefined())
            return true;

        const juce::String name (key);

        if (name == "duration_seconds")
        {
            if (! (value.isInt() || value.isInt64() || value.isDouble()))
                return false;

            const auto seconds = (double) value;

            if (! std::isfinite (seconds) || seconds <= 0.0 || seconds > 3600.0)
                return false;

            set (result, key, value);
            return true;
        }

        if (name == "photo")
        {
            if (! value.isString())
                return false;

            if (value.toString().isNotEmpty() && ! isAccountProfilePhoto (value.toString()))
                return false;

            set (result, key, value);
            return true;
        }

        if (value.isString() && characters (value.toString()) > maxText)
            return false;

        if (isPlainValue (value))
            set (result, key, value);

        return true;
    };

    if (usage)
    {
        for (const auto* key : usageMembers)
            if (! copyMember (key))
                return std::nullopt;
    }
    else
    {
        for (const auto* key : keptMembers)
            if (! copyMember (key))
                return std::nullopt;
    }

    if (events)
    {
        auto metadata = object();
        const auto& saved = entry["metadata"];

        for (const auto* key : metadataMembers)
        {
            const auto& value = saved[key];

            if (value.isBool() || (value.isString() && characters (value.toString()) <= maxText))
                set (metadata, key, value);
        }

        set (result, "metadata", metadata);
    }

    return result;
}
} // namespace

juce::var privateVoiceChange (const juce::var& payload)
{
    const auto& change = payload["change"];

    if (change.getDynamicObject() == nullptr)
        return {};

    if (! integerIn (change["model_id"], 1, 2147483647) || ! integerIn (change["expected_revision"], 0, std::numeric_limits<juce::int64>::max())
        || ! isUuid (change["request_id"]) || ! change["action"].isString())
        return {};

    const auto action = change["action"].toString();
    auto result = object();
    set (result, "model_id", change["model_id"]);
    set (result, "expected_revision", change["expected_revision"]);
    set (result, "request_id", change["request_id"]);
    set (result, "action", action);

    if (action == "avatar_save")
    {
        if (! change["photo"].isString() || ! isAccountProfilePhoto (change["photo"].toString()))
            return {};

        set (result, "photo", change["photo"]);
    }
    else if (action == "avatar_restore")
    {
        if (! isUuid (change["avatar_id"]))
            return {};

        set (result, "avatar_id", change["avatar_id"]);
    }
    else if (action == "revoke")
    {
        if (! isUuid (change["share_id"]))
            return {};

        set (result, "share_id", change["share_id"]);
    }
    else if (action == "share")
    {
        if (! change["recipient"].isString() || ! integerIn (change["minutes"], 1, 120))
            return {};

        const auto recipient = change["recipient"].toString().trim();
        const auto length = characters (recipient);

        if (length < 1 || length > 254 || ! recipient.containsChar ('@') || recipient.containsAnyOf (" \r\n\t"))
            return {};

        set (result, "recipient", recipient);
        set (result, "minutes", change["minutes"]);
    }
    else if (action != "avatar_remove" && action != "archive" && action != "restore")
    {
        return {};
    }

    return result;
}

juce::var privateVoicePublic (const juce::var& reply)
{
    if (reply.getDynamicObject() == nullptr || ! reply["status"].isString() || reply["status"].toString() != "success")
        return {};

    if (const auto* voices = reply["voices"].getArray(); voices == nullptr || voices->size() > 100)
        return {};

    auto result = object();

    for (const auto& list : lists)
    {
        juce::Array<juce::var> entries;
        const auto name = juce::String (list.name);

        if (const auto* given = reply[list.name].getArray())
        {
            if (given->size() > list.maxEntries)
                return {};

            for (const auto& entry : *given)
            {
                const auto rebuilt = rebuiltEntry (entry, name == "usage", name == "events");

                if (! rebuilt.has_value())
                    return {};

                entries.add (*rebuilt);
            }
        }

        set (result, list.name, entries);
    }

    for (const auto* key : { "next_before", "next_model_id" })
        if (reply[key].isInt() || reply[key].isInt64())
            set (result, key, reply[key]);

    set (result, "has_more", reply["has_more"].isBool() && (bool) reply["has_more"]);

    if (reply["usage_available"].isBool())
        set (result, "usage_available", reply["usage_available"]);

    if (isCursor (reply["next_usage_before"], 0))
        set (result, "next_usage_before", reply["next_usage_before"]);

    return result;
}

std::optional<juce::var> privateVoiceReadBody (const juce::var& payload, const juce::String& accessToken)
{
    auto body = object();

    auto optional = [&] (const char* key, auto valid) -> bool
    {
        const auto& value = payload[key];

        if (value.isVoid() || value.isUndefined())
            return true;

        if (! valid (value))
            return false;

        set (body, key, value);
        return true;
    };

    if (! optional ("model_id", [] (const juce::var& v) { return integerIn (v, 1, 2147483647); })
        || ! optional ("before", [] (const juce::var& v) { return integerIn (v, 1, std::numeric_limits<juce::int64>::max()); })
        || ! optional ("before_usage", [] (const juce::var& v) { return isCursor (v, 1); })
        || ! optional ("after_model_id", [] (const juce::var& v) { return integerIn (v, 0, 2147483647); }))
        return std::nullopt;

    set (body, "access_token", accessToken);
    return body;
}

std::optional<juce::var> privateVoiceChangeBody (const juce::var& payload, const juce::String& accessToken)
{
    const auto change = privateVoiceChange (payload);

    if (change.isVoid())
        return std::nullopt;

    auto body = object();

    if (change["action"].toString() == "share")
    {
        const auto& password = payload["user_password"];

        if (! password.isString() || password.toString().isEmpty() || password.toString().getNumBytesAsUTF8() > 4096)
            return std::nullopt;

        set (body, "user_password", password);
    }

    set (body, "change", change);
    set (body, "access_token", accessToken);
    return body;
}

juce::String privateVoiceServerMessage (const juce::var& reply)
{
    static const char* const known[] = { "Incorrect password. Please try again.", "Enter your password to confirm sharing.",
                                         "Enter the recipient's full email address.", "No existing TEQO user has that email address.",
                                         "You already own this voice.", "This recipient already has an active share." };
    const auto& message = reply["message"];

    if (! message.isString())
        return {};

    for (const auto* text : known)
        if (message.toString() == text)
            return text;

    return {};
}

juce::String privateVoiceFailureMessage (int status)
{
    switch (status)
    {
        case 401: return "Sign in again to manage your voices.";
        case 403: return "Only this voice's owner can manage it.";
        case 404:
        case 405: return "Private voice management is not available on this server yet.";
        case 409: return "This voice changed. Reload its details before saving.";
        default: return "Your voice request could not finish. Retry with the same action to check its outcome.";
    }
}
} // namespace teqo
