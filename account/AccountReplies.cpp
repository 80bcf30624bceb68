#include "account/AccountReplies.h"

#include "account/AccountProfile.h"
#include "account/AccountService.h"
#include "account/ServiceErrors.h"
#include "service/AccessToken.h"
#include "service/ServiceConfig.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace teqo
{
namespace
{
namespace message = accountMessage;

constexpr juce::int64 largestExactInteger = (juce::int64 (1) << 53) - 1;
constexpr int longestExpiryText = 40;
constexpr int longestRequestId = 96;

// Every account reply body becomes JSON here, and only here.
juce::var parseReplyJson (const juce::MemoryBlock& body)
{
    if (body.isEmpty() || ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (body.getData()), (int) body.getSize()))
        return {};

    return parseJson (body.toString());
}

bool isObject (const juce::var& value)
{
    // An array also counts as an object for the framework's var.
    return value.getDynamicObject() != nullptr;
}

juce::StringArray textElements (const juce::var& array)
{
    juce::StringArray names;

    if (const auto* elements = array.getArray())
        for (const auto& element : *elements)
            if (element.isString())
                names.add (element.toString());

    return names;
}

// "status" as the readers compare it: absent reads as the empty text.
juce::String statusText (const juce::var& reply)
{
    return reply.getProperty ("status", juce::String()).toString();
}

bool statusIsNotText (const juce::var& reply)
{
    return reply.hasProperty ("status") && ! reply["status"].isString();
}

// The four refusal texts with which the service ends a session; any other refusal of "/info"
// reads as a failed request, so that only these sign the user out.
bool endsSession (const juce::String& text)
{
    return text == "invalid username or password" || text == "invalid username or access token"
        || text.startsWith ("invalid access token") || text == "Account disabled, contact " + serviceSupportEmail();
}

// A whole number as the service writes one; a number outside the signed 64-bit range, a text or
// anything else reads as 0 (a cast of such a double would be undefined).
juce::int64 wholeNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (juce::int64) value;

    if (value.isDouble())
    {
        const auto number = (double) value;

        if (std::isfinite (number) && std::abs (number) < 9.2e18)
            return (juce::int64) number;
    }

    return 0;
}

bool isByteCount (const juce::var& value)
{
    if (! value.isInt() && ! value.isInt64())
        return false;

    const auto count = (juce::int64) value;
    return count >= 0 && count <= largestExactInteger;
}

bool isExpiryTime (const juce::var& value)
{
    if (! value.isString())
        return false;

    const auto text = value.toString();
    return text.length() <= longestExpiryText && juce::Time::fromISO8601 (text).toMilliseconds() > 0;
}
} // namespace

juce::var accountReplyObject (const JobHttpReply& reply)
{
    if (reply.status <= 0 || reply.status == 408 || reply.status == 429 || reply.status >= 500)
        return {};

    const auto parsed = parseReplyJson (reply.body);
    return isObject (parsed) ? parsed : juce::var();
}

LoginReply readLoginReply (const juce::var& reply)
{
    if (! isObject (reply))
        return { message::requestFailed, {}, {}, {} };

    if (statusIsNotText (reply))
        return { message::unableToComplete, {}, {}, {} };

    if (statusText (reply) != "success")
        return { publicErrorMessage (reply, message::couldNotSignIn), {}, {}, {} };

    const auto token = reply.getProperty ("access_token", juce::String());
    const auto models = reply.getProperty ("available_models", juce::String());

    if (! models.isArray() || ! token.isString() || models.size() == 0 || token.toString().isEmpty())
        return { message::unableToComplete, {}, {}, {} };

    // A token that could not go into a header is no session, whatever else the reply says.
    if (! validAccessToken (token.toString()))
        return { message::couldNotSignIn, {}, {}, {} };

    const auto uid = reply["uid"];
    const auto userId = uid.isString() && uid.toString().isNotEmpty() ? uid.toString() : juce::String ("unknown");
    return { {}, token.toString(), userId, textElements (models) };
}

InfoReply readInfoReply (const juce::var& reply)
{
    InfoReply result;

    if (! isObject (reply) || statusIsNotText (reply))
    {
        result.error = message::requestFailed;
        return result;
    }

    if (statusText (reply) != "success")
    {
        const auto text = reply.getProperty ("message", juce::String()).toString();
        result.error = endsSession (text) ? publicErrorMessage (reply, message::unableToComplete) : juce::String (message::requestFailed);
        return result;
    }

    // Only what the framework's reader keeps as a 32-bit integer is a balance: no fraction, no
    // exponent, magnitude below 2^31.
    const auto balance = reply["balance"];
    const auto models = reply["available_models"];

    if (! models.isArray() || ! balance.isInt())
    {
        result.error = message::requestFailed;
        return result;
    }

    result.premium = (bool) reply.getProperty ("premium", false);
    result.processingPolicy = reply.hasProperty ("processing_policy") ? reply["processing_policy"] : reply["processing_limits"];
    // A negative count of credits is none; unsigned it would read as an enormous increase.
    result.balance = (std::uint64_t) juce::jmax (0, (int) balance);
    result.models = textElements (models);
    return result;
}

PayLinkReply readPayLinkReply (const juce::var& reply)
{
    if (! isObject (reply))
        return { message::requestFailed, {} };

    if (statusText (reply) != "success")
        return { publicErrorMessage (reply, message::unableToComplete), {} };

    const auto link = reply["paylink"];

    if (! link.isString() || link.toString().isEmpty())
        return { message::unableToOpenCheckout, {} };

    return { {}, link.toString() };
}

juce::var audioRecoveryPublic (const juce::var& description)
{
    if (! isObject (description) || ! description["enabled"].isBool() || ! description["eligible"].isBool())
        return {};

    auto* result = new juce::DynamicObject();
    result->setProperty ("enabled", description["enabled"]);
    result->setProperty ("eligible", description["eligible"]);
    result->setProperty ("available", (bool) description.getProperty ("available", false));
    result->setProperty ("revision", wholeNumber (description["revision"]));

    for (const auto* key : { "used_bytes", "reserved_bytes", "limit_bytes", "available_bytes" })
        if (isByteCount (description[key]))
            result->setProperty (key, (juce::int64) description[key]);

    if (isExpiryTime (description["next_expiry"]))
        result->setProperty ("next_expiry", description["next_expiry"]);

    return juce::var (result);
}

AudioRecoveryReply readAudioRecoveryReply (const JobHttpReply& reply)
{
    const auto parsed = parseReplyJson (reply.body);

    if (reply.status == 200)
        if (auto setting = audioRecoveryPublic (parsed["audio_recovery"]); isObject (setting))
            return { setting, {} };

    return { {}, publicErrorMessage (parsed, message::recoveryNotUpdated) };
}

juce::var readAccountProfileReply (const JobHttpReply& reply, const std::function<bool (const juce::String&)>& photoIsValid)
{
    if (reply.status != 200)
        return {};

    const auto parsed = parseReplyJson (reply.body);
    const auto artistName = parsed["artist_name"];
    const auto photo = parsed["photo"];

    if (! isObject (parsed) || ! accountService::isSuccess (parsed) || ! artistName.isString() || ! validArtistName (artistName.toString())
        || ! photo.isString() || (photo.toString().isNotEmpty() && ! photoIsValid (photo.toString())))
        return {};

    auto* data = new juce::DynamicObject();

    if (parsed["generated_username"].isBool())
        data->setProperty ("generatedUsername", parsed["generated_username"]);

    data->setProperty ("artistName", artistName.toString().trim());
    data->setProperty ("photo", photo);
    data->setProperty ("affiliateAccess", parsed["affiliate_access"].isBool() && (bool) parsed["affiliate_access"]);
    data->setProperty ("audioRecovery", audioRecoveryPublic (parsed["audio_recovery"]));
    return juce::var (data);
}

bool validProfileRequestId (const juce::String& requestId)
{
    if (requestId.isEmpty() || requestId.length() > longestRequestId)
        return false;

    for (auto character : requestId)
        if (! (juce::CharacterFunctions::isLetterOrDigit (character) && character < 0x80) && character != '_' && character != '-')
            return false;

    return true;
}
} // namespace teqo
