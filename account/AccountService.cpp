#include "account/AccountService.h"

#include "service/ServiceConfig.h"

namespace teqo::accountService
{
ServiceRequest request (const juce::String& method, const juce::String& path, const juce::var& jsonBody)
{
    auto built = ServiceRequest::to (method, serviceApiUrl (path))
                     .withConnectTimeout (ServiceRequest::defaultConnectTimeoutMs)
                     .withMaxBody (replyCap);
    if (! jsonBody.isVoid())
        built.withJson (jsonBody);
    return built;
}

juce::var replyObject (const JobHttpReply& reply)
{
    // An array also counts as an object for the framework's var; only a JSON object will do.
    auto parsed = reply.json();
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}

bool isSuccess (const juce::var& object)
{
    const auto status = object.getProperty ("status", {});
    return status.isString() && status.toString() == "success";
}
} // namespace teqo::accountService
