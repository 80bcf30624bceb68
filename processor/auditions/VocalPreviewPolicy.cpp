#include "processor/auditions/VocalPreviewPolicy.h"

#include "cloud/PreviewHttp.h"
#include "cloud/ProcessingDevice.h"
#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
constexpr const char* policyPath = "/v1/vocal-previews";
constexpr const char* registrationPath = "/v1/processing-device";

JobHttpReply readPolicy (const juce::String& accessToken, const juce::String& deviceToken)
{
    return previewHttp (serviceApiUrl (policyPath), "GET", previewHeaderLines (accessToken, deviceToken));
}

juce::var policyOf (const JobHttpReply& reply)
{
    return reply.status == 200 ? reply.json() : juce::var();
}

bool rejectsDevice (const JobHttpReply& reply)
{
    return reply.status == 401 && reply.json()["code"].toString() == "invalid_device";
}

bool isTrue (const juce::var& value)
{
    return value.isBool() && (bool) value;
}
} // namespace

juce::var fetchVocalPreviewPolicy (const juce::String& accessToken, const std::function<bool()>& shouldStop)
{
    const auto sentToken = processingDeviceToken();
    auto reply = readPolicy (accessToken, sentToken);

    if (rejectsDevice (reply))
    {
        // Another process may have stored a newer token meanwhile: that one stays.
        forgetProcessingDevice (sentToken, processingDeviceLockTimeoutMs, shouldStop);
        reply = readPolicy (accessToken, {});
    }

    auto policy = policyOf (reply);

    if (! isTrue (policy["device_registration"]) || processingDeviceToken().isNotEmpty())
        return policy;

    // Re-checked under the lock: the first process to get there registers, the others find
    // its token. A lock not obtained registers nothing; the policy is still read again.
    registerProcessingDevice (
        [&accessToken]
        {
            const auto issued = previewHttp (serviceApiUrl (registrationPath), "POST", previewHeaderLines (accessToken, {}));
            return issued.status == 200 ? issued.json()["device_token"].toString() : juce::String();
        },
        processingDeviceLockTimeoutMs,
        shouldStop);

    return policyOf (readPolicy (accessToken, processingDeviceToken()));
}

void copyVocalPreviewPolicy (juce::var& pageObject, const juce::var& policy)
{
    if (pageObject.getDynamicObject() == nullptr)
        pageObject = juce::var (new juce::DynamicObject());

    auto* page = pageObject.getDynamicObject();

    for (const auto* key : vocalPreviewPolicyKeys)
        page->setProperty (key, policy[key]);
}

bool vocalPreviewPolicyOffersPreviews (const juce::var& policy)
{
    return isTrue (policy["enabled"]) && isTrue (policy["eligible"]);
}
} // namespace teqo
