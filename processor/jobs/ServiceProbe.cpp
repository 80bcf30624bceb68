#include "processor/jobs/ServiceProbe.h"

#include "account/BackgroundTasks.h"
#include "service/ServiceConfig.h"

namespace teqo
{
juce::String serviceRootUrl (const juce::String& baseUrl)
{
    const auto schemeEnd = baseUrl.indexOf ("://");
    if (schemeEnd < 0)
        return baseUrl;

    const auto pathStart = baseUrl.indexOfAnyOf ("/?#", schemeEnd + 3);
    return pathStart < 0 ? baseUrl : baseUrl.substring (0, pathStart);
}

ServiceRequest serviceProbeRequest (int timeout)
{
    auto request = ServiceRequest::to ("GET", serviceRootUrl (serviceApiBaseUrl()))
                       .followingRedirects (serviceProbe::maxRedirects)
                       .discardingBody()
                       .withConnectTimeout (timeout)
                       .withIdleTimeout (timeout)
                       .withCancel ([] { return backgroundTaskShouldExit(); });
    request.totalTimeoutMs = timeout;
    return request;
}

bool serviceAnswersProbe (int timeout)
{
    const auto reply = ServiceTransport::send (serviceProbeRequest (timeout));
    return reply.status >= 200 && reply.status < 300;
}
} // namespace teqo
