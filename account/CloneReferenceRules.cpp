#include "account/CloneReferenceRules.h"

#include "utilities/BoundedParsing.h"
#include "workspace/CloneSettings.h"
#include "workspace/RecipeIdentity.h"
#include "workspace/WorkspaceCloneReferences.h"
#include "workspace/WorkspaceJson.h"

#include <optional>

namespace teqo
{
namespace
{
constexpr std::size_t maxReplyBytes = 8192;

// A strict ISO 8601 moment in milliseconds since 1970, or none. The framework's reader gives 0
// for text it cannot read, so text that does not start like a date counts as none.
std::optional<juce::int64> isoMoment (const juce::var& value)
{
    if (! value.isString())
        return std::nullopt;

    const auto text = value.toString();

    if (text.length() < 10 || text.length() > 64 || ! text.substring (0, 4).containsOnly ("0123456789") || text[4] != '-')
        return std::nullopt;

    return juce::Time::fromISO8601 (text).toMilliseconds();
}
} // namespace

bool cloneReferenceUsable (const juce::var& clone, const juce::var& uploaded, juce::int64 nowMs)
{
    const auto identity = cloneIdentity (uploaded);

    if (identity.isEmpty() || identity != cloneIdentity (clone))
        return false;

    const auto expires = isoMoment (uploaded["expires_at"]);
    return expires.has_value() && nowMs < *expires;
}

juce::var uploadedCloneSettings (const juce::var& clone, const juce::var& uploaded)
{
    auto settings = cloneSettings (clone);

    if (auto* object = settings.getDynamicObject(); object != nullptr)
    {
        const auto identity = cloneIdentity (settings);

        if (identity.isNotEmpty() && identity == cloneIdentity (uploaded))
            object->setProperty ("id", uploaded["id"]);
    }

    return settings;
}

bool cloneUploadCurrent (const juce::var& message, std::uint64_t uploadGeneration)
{
    const auto& quoted = message["uploadGeneration"];

    if (! quoted.isInt() && ! quoted.isInt64())
        return false;

    const auto value = (juce::int64) quoted;
    return value >= 0 && (std::uint64_t) value == uploadGeneration;
}

bool cloneConfirmation (const juce::var& message)
{
    const auto& consent = message["consent"];
    return consent["accepted"].isBool() && (bool) consent["accepted"] && consent["version"].isString()
        && consent["version"].toString() == WorkspaceCloneReferences::consentVersion;
}

juce::var uploadedReferenceFromReply (int status, const juce::MemoryBlock& body)
{
    if (status != 200 || body.getSize() > maxReplyBytes || body.isEmpty())
        return {};

    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (body.getData()), (int) body.getSize()))
        return {};

    const auto reply = parseJson (juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize()));
    return workspaceJson::isObject (reply) ? cloneSettings (reply["reference"]) : juce::var();
}

juce::String cloneUploadBody (const juce::String& accessToken, const juce::String& requestId, const juce::String& name,
                              const juce::String& consentVersion, const juce::MemoryBlock& wav, bool consentFirst)
{
    auto* consent = new juce::DynamicObject();
    const juce::var consentValue (consent);
    consent->setProperty ("accepted", true);
    consent->setProperty ("version", consentVersion);

    auto* body = new juce::DynamicObject();
    const juce::var bodyValue (body);
    body->setProperty ("access_token", accessToken);
    body->setProperty ("request_id", requestId);
    body->setProperty ("name", name);
    const auto audio = juce::Base64::toBase64 (wav.getData(), wav.getSize());

    if (consentFirst)
        body->setProperty ("consent", consentValue);

    body->setProperty ("audio", audio);

    if (! consentFirst)
        body->setProperty ("consent", consentValue);

    return juce::JSON::toString (bodyValue, true);
}
} // namespace teqo
