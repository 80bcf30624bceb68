#include "cloud/PreviewHttp.h"

#include "account/BackgroundTasks.h"
#include "cloud/AsyncJobClient.h"
#include "cloud/ProcessingDevice.h"

namespace teqo
{
juce::String previewHeaderLines (const juce::String& accessToken, const juce::String& deviceToken)
{
    return "Authorization: Bearer " + accessToken + "\r\n" + processingDeviceHeaderLine (deviceToken);
}

JobHttpReply previewHttp (const juce::String& url, const juce::String& method, const juce::String& headerLines,
                          std::vector<ServiceFormPart> form, std::function<bool()> cancelled)
{
    auto request = ServiceRequest::to (method, url)
                       .withHeaderLines (headerLines)
                       .withConnectTimeout (previewConnectTimeoutMs)
                       .withMaxBody (previewReplyMaxBytes)
                       .withCancel (cancelled != nullptr ? std::move (cancelled) : std::function<bool()> (backgroundTaskShouldExit));
    request.formParts = std::move (form);

    auto failure = ServiceFailure::none;
    auto reply = ServiceTransport::send (request, failure);

    if (failure == ServiceFailure::bodyTooLarge)
        return AsyncJobClient::error ("The vocal preview could not be read. Try again.", {});

    if (reply.status == 0)
        return {};

    return reply;
}
} // namespace teqo
