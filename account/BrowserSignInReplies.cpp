#include "account/BrowserSignInReplies.h"

#include "account/AccountProfile.h"
#include "account/BrowserAuth.h"
#include "service/AccessToken.h"
#include "utilities/BoundedParsing.h"
#include "workspace/WorkspaceJson.h"

#include <cmath>

namespace teqo::browserSignIn
{
namespace
{
constexpr int maxExpiresInSeconds = 300;
constexpr int maxUserNameLength = 320;
constexpr int maxUserIdLength = 256;
constexpr int maxConnectionsUidLength = 128;
constexpr int maxProviderRecords = 2;

juce::var object (const juce::var& value)
{
    return value.getDynamicObject() != nullptr ? value : juce::var();
}

bool isTrue (const juce::var& value)
{
    return value.isBool() && (bool) value;
}

bool isSuccess (const juce::var& reply)
{
    return text (reply.getProperty ("status", {})) == "success";
}

// An integer value; 0 when the value is absent or no whole number.
juce::int64 wholeNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return (juce::int64) value;

    if (value.isDouble())
    {
        const auto number = (double) value;
        if (std::abs (number) < 1.0e15 && number == std::floor (number))
            return (juce::int64) number;
    }

    return 0;
}

bool lengthWithin (const juce::String& value, int maximum)
{
    return value.isNotEmpty() && value.length() <= maximum;
}
} // namespace

juce::var parseReplyJson (const juce::String& json)
{
    return parseJson (json);
}

juce::var transportReply (int status, const juce::MemoryBlock& body)
{
    juce::var reply;

    if (status >= 200 && status <= 499 && body.getSize() <= replyCap)
        reply = object (parseReplyJson (body.toString()));

    if (reply.isVoid())
    {
        reply = new juce::DynamicObject();
        reply.getDynamicObject()->setProperty ("status", "network_error");
    }

    reply.getDynamicObject()->setProperty ("http_status", status);
    return reply;
}

juce::String text (const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();
    return {};
}

StartReply readStartReply (const juce::var& reply, const juce::String& flow, bool nativeAccount, bool accountConnection)
{
    StartReply start;
    const auto deviceCode = text (reply.getProperty ("device_code", {}));
    const auto browserCode = text (reply.getProperty ("browser_code", {}));
    const auto expiresIn = wholeNumber (reply.getProperty ("expires_in", {}));

    if (browserAuth::secret (deviceCode))
        start.deviceCode = deviceCode;

    start.accepted = isSuccess (reply) && text (reply.getProperty ("flow", {})) == flow
                  && (! nativeAccount || isTrue (reply.getProperty ("native_account", {})))
                  && (! accountConnection || isTrue (reply.getProperty ("account_connection", {})))
                  && browserAuth::secret (deviceCode) && browserAuth::secret (browserCode)
                  && expiresIn >= 1 && expiresIn <= maxExpiresInSeconds;

    if (start.accepted)
    {
        start.browserCode = browserCode;
        start.expiresInSeconds = (int) expiresIn;
    }

    return start;
}

AccountStep readAccountStep (const juce::var& reply)
{
    AccountStep step;
    step.continuation = text (reply.getProperty ("continuation", {}));
    step.valid = browserAuth::secret (step.continuation);
    step.canCreate = (bool) reply.getProperty ("can_create", false);
    step.automaticUsername = (bool) reply.getProperty ("automatic_username", false);
    step.existingEmail = ! step.canCreate && isTrue (reply.getProperty ("existing_email", {}));
    return step;
}

Session readSession (const juce::var& reply)
{
    Session session;
    session.userName = text (reply.getProperty ("username", {}));
    session.accessToken = text (reply.getProperty ("access_token", {}));
    session.userId = text (reply.getProperty ("uid", {}));
    const auto* models = reply.getProperty ("available_models", {}).getArray();

    // The token goes into headers and into the stored session: control characters are refused
    // here, not only where it is sent.
    if (! isSuccess (reply) || ! lengthWithin (session.userName, maxUserNameLength) || ! validAccessToken (session.accessToken)
        || ! lengthWithin (session.userId, maxUserIdLength) || models == nullptr || models->isEmpty())
        return {};

    for (const auto& model : *models)
        if (model.isString())
            session.models.add (model.toString());

    if (session.models.isEmpty())
    {
        Session withoutModels;
        withoutModels.verdict = Session::Verdict::noModels;
        return withoutModels;
    }

    session.verdict = Session::Verdict::accepted;
    const auto displayName = text (reply.getProperty ("display_name", {}));

    if (displayName.isNotEmpty() && validArtistName (displayName))
    {
        auto* profile = new juce::DynamicObject();
        profile->setProperty ("artistName", displayName);
        profile->setProperty ("photo", juce::String());

        if (const auto generated = reply.getProperty ("generated_username", {}); generated.isBool())
            profile->setProperty ("generatedUsername", generated);

        session.profile = profile;
    }

    return session;
}

bool linkConfirmed (const juce::var& reply, const juce::String& provider)
{
    const auto* fields = reply.getDynamicObject();
    return fields != nullptr && isSuccess (reply) && text (reply.getProperty ("connected_provider", {})) == provider
        && ! fields->hasProperty ("access_token");
}

ConnectionsReply readConnectionsReply (int status, const juce::var& reply, const std::function<bool (const juce::String&)>& photoAccepted)
{
    ConnectionsReply read;
    const auto uid = reply.getProperty ("uid", {});
    read.uid = text (uid);

    if (status != 200 || ! uid.isString() || ! lengthWithin (read.uid, maxConnectionsUidLength)
        || read.uid.containsAnyOf ("\r\n") || ! isSuccess (reply) || ! isTrue (reply.getProperty ("account_connection", {})))
        return read;

    const auto* elements = reply.getProperty ("providers", {}).getArray();

    if (elements == nullptr || elements->size() > maxProviderRecords)
        return read;

    juce::Array<juce::var> records;
    juce::StringArray seen;

    for (const auto& element : *elements)
    {
        const auto provider = text (element.getProperty ("provider", {}));
        const auto connected = element.getProperty ("connected", {});
        const auto photo = element.getProperty ("photo", {});

        if ((provider != "google" && provider != "apple") || seen.contains (provider) || ! connected.isBool() || ! photo.isString()
            || (photo.toString().isNotEmpty() && ! (photoAccepted && photoAccepted (photo.toString()))))
            return read;

        seen.add (provider);
        auto* record = new juce::DynamicObject();
        record->setProperty ("provider", provider);
        record->setProperty ("connected", (bool) connected);
        record->setProperty ("photo", photo.toString());
        records.add (juce::var (record));
    }

    read.providers = records;
    return read;
}
} // namespace teqo::browserSignIn
