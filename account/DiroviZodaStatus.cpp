#include "account/DiroviZodaStatus.h"

#include "account/BillingReplies.h"
#include "account/ServiceErrors.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
constexpr int deviceTokenLength = 64;

// White space around a token is allowed; a file this large holds no token of ours and is not
// read into memory.
constexpr juce::int64 largestTokenFile = 64 * 1024;

constexpr const char* statusKeys[] = {
    "schema_version", "enabled", "enrollment_required", "enrolled", "enrolled_at", "purchase_points_percent",
    "unlimited_enabled", "processing_available", "server_now", "rules", "progress", "balance",
    "banked_sessions", "banked_session_count", "reward_history", "active_session", "season",
};

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr && ! value.isArray();
}

double isoMilliseconds (const juce::var& value)
{
    return (double) juce::Time::fromISO8601 (billingReply::text (value)).toMilliseconds();
}

// A history entry's credits as a whole number; anything that is not one counts as nothing.
juce::int64 rewardCredits (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return std::max<juce::int64> (0, (juce::int64) value);

    if (value.isDouble())
    {
        const auto number = (double) value;

        if (std::isfinite (number) && number > 0 && number < 9.2e18)
            return (juce::int64) number;
    }

    return 0;
}
} // namespace

juce::File diroviZodaCredentialFile (const juce::String& userName)
{
    const auto key = userName.trim().toLowerCase();
    const auto hash = juce::SHA256 (key.toUTF8()).toHexString();

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Teqo")
        .getChildFile ("processing-devices")
        .getChildFile (hash + ".token");
}

juce::String diroviZodaLockName (const juce::File& tokenFile)
{
    return "teqo-dirovi-zoda-" + tokenFile.getFileNameWithoutExtension();
}

bool isDiroviZodaDeviceToken (const juce::String& text)
{
    return text.length() == deviceTokenLength && text.containsOnly ("0123456789abcdef");
}

juce::String diroviZodaDeviceTokenFromBytes (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > (std::size_t) largestTokenFile)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    // Any byte outside printable ASCII and white space already rules the content out; checking
    // first keeps malformed UTF-8 away from the text conversion.
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char> (bytes[i]) >= 0x80 || bytes[i] == 0)
            return {};

    const auto text = juce::String (juce::CharPointer_ASCII (bytes), size).trim();
    return isDiroviZodaDeviceToken (text) ? text : juce::String();
}

juce::String readDiroviZodaDeviceToken (const juce::File& tokenFile)
{
    if (! tokenFile.existsAsFile() || tokenFile.getSize() > largestTokenFile)
        return {};

    juce::MemoryBlock bytes;

    if (! tokenFile.loadFileAsData (bytes))
        return {};

    return diroviZodaDeviceTokenFromBytes (bytes.getData(), bytes.getSize());
}

juce::String diroviZodaRegisteredToken (const JobHttpReply& reply)
{
    if (reply.status != 200)
        return {};

    const auto body = diroviZodaReplyBody (reply);
    const auto token = isJsonObject (body) ? billingReply::text (body["device_token"]) : juce::String();
    return isDiroviZodaDeviceToken (token) ? token : juce::String();
}

juce::var normaliseDiroviZodaStatus (int status, const juce::var& reply)
{
    if (status != 200 || ! isJsonObject (reply))
        return {};

    // "schema_version" read as a number, as the service's older replies send it as text too.
    const auto& version = reply["schema_version"];

    if (version.isVoid() || version.isUndefined() || version.isObject() || version.isArray() || (double) version != 1.0)
        return {};

    auto* source = reply.getDynamicObject();
    auto normalised = juce::var (new juce::DynamicObject());

    for (const auto* key : statusKeys)
        if (source->hasProperty (key))
            normalised.getDynamicObject()->setProperty (key, source->getProperty (key).clone());

    return normalised;
}

juce::var diroviZodaReplyBody (const JobHttpReply& reply)
{
    return billingReply::json (reply.body, billingReply::diroviZodaCap);
}

juce::String diroviZodaReplyMessage (bool statusArrived, bool deviceSaved, int status, const juce::var& reply, bool enroll)
{
    if (statusArrived)
        return {};

    if (! deviceSaved)
        return diroviZodaMessage::deviceNotSaved;

    if (status == 404 || status == 405)
        return diroviZodaMessage::notAvailable;

    if (! isJsonObject (reply))
        return enroll ? diroviZodaMessage::enrollmentUnconfirmed : diroviZodaMessage::refreshFailed;

    return publicErrorMessage (reply, diroviZodaMessage::unableToComplete);
}

std::optional<std::uint64_t> diroviZodaBalance (const juce::var& status)
{
    const auto& balance = status["balance"];

    if (! balance.isInt() && ! balance.isInt64())
        return std::nullopt;

    return (std::uint64_t) std::max<juce::int64> (0, (juce::int64) balance);
}

double diroviZodaRemaining (const juce::var& status, double receivedAt, double now)
{
    const auto& session = status["active_session"];

    if (! isJsonObject (session))
        return 0.0;

    const auto serverNow = isoMilliseconds (status["server_now"]);
    const auto expiry = isoMilliseconds (session["expires_at"]);

    if (serverNow <= 0.0 || expiry <= serverNow)
        return 0.0;

    const auto left = (expiry - serverNow) / 1000.0 - std::max (0.0, now - receivedAt) / 1000.0;
    return std::max (0.0, left);
}

juce::var diroviZodaSeasonAsSession (const juce::var& status)
{
    const auto& season = status["season"];

    if (! isJsonObject (status) || ! isJsonObject (season))
        return {};

    auto copy = status.clone();
    auto session = season.clone();
    session.getDynamicObject()->setProperty ("expires_at", season["ends_at"].clone());
    copy.getDynamicObject()->setProperty ("active_session", session);
    return copy;
}

void CreditRewardFeedback::reset()
{
    seen.clear();
    notices.clear();
    primed = false;
}

void CreditRewardFeedback::foldHistory (const juce::var& history, const std::function<juce::String()>& newId)
{
    const auto* entries = history.getArray();

    if (entries == nullptr)
        return;

    const auto wasPrimed = primed;
    juce::int64 sum = 0;

    for (const auto& entry : *entries)
    {
        const auto id = billingReply::text (entry["id"]);

        if (juce::Uuid (id).isNull() || seen.contains (id))
            continue;

        seen.add (id);

        if (wasPrimed && entry["kind"].isString() && entry["kind"].toString() == "credits")
        {
            const auto credits = rewardCredits (entry["credits"]);
            sum = credits > std::numeric_limits<juce::int64>::max() - sum ? std::numeric_limits<juce::int64>::max() : sum + credits;
        }
    }

    primed = true;

    if (sum > 0)
    {
        auto notice = juce::var (new juce::DynamicObject());
        notice.getDynamicObject()->setProperty ("id", newId != nullptr ? newId() : newCompactUuid());
        notice.getDynamicObject()->setProperty ("amount", sum);
        notices.add (notice);
    }
}

void CreditRewardFeedback::acknowledge (const juce::String& id)
{
    if (! notices.isEmpty() && billingReply::text (notices.getReference (0)["id"]) == id)
        notices.remove (0);
}

juce::var CreditRewardFeedback::oldestNotice() const
{
    return notices.isEmpty() ? juce::var() : notices.getReference (0).clone();
}

juce::String newCompactUuid()
{
    return juce::Uuid().toString();
}
} // namespace teqo
