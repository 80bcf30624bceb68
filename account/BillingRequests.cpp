#include "account/BillingRequests.h"

#include "account/BackgroundTasks.h"
#include "service/AccessToken.h"
#include "service/ServiceConfig.h"

namespace teqo::billingRequest
{
ServiceRequest to (const juce::String& method, const juce::String& path, std::size_t cap)
{
    return ServiceRequest::to (method, serviceApiUrl (path))
        .withConnectTimeout (ServiceRequest::defaultConnectTimeoutMs)
        .withMaxBody (cap)
        .withCancel (backgroundTaskShouldExit);
}

ServiceRequest json (const juce::String& path, const juce::var& body, std::size_t cap)
{
    return to ("POST", path, cap).withBody (juce::JSON::toString (body, true), "application/json");
}

juce::var tokenBody (const juce::String& accessToken)
{
    auto body = juce::var (new juce::DynamicObject());
    body.getDynamicObject()->setProperty ("access_token", accessToken);
    return body;
}

JobHttpReply sendWithToken (const ServiceRequest& request, const juce::String& accessToken, ServiceFailure& failure)
{
    if (! validAccessToken (accessToken))
    {
        failure = ServiceFailure::refusedHeader;
        return {};
    }

    return ServiceTransport::send (request, failure);
}
} // namespace teqo::billingRequest
