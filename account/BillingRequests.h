#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace teqo::billingRequest
{
// A request to the service's API host as billing sends it: HTTPS, no redirect followed, a 10000 ms
// connection time-out, the reply body capped at `cap`, ended early when the background pool
// drains. Any thread.
ServiceRequest to (const juce::String& method, const juce::String& path, std::size_t cap);

// The same with "Content-Type: application/json" and the JSON text of `body` (one line).
ServiceRequest json (const juce::String& path, const juce::var& body, std::size_t cap);

// The body {"access_token": token}. Any thread.
juce::var tokenBody (const juce::String& accessToken);

// Sends the request on the calling (pool) thread, or, when `accessToken` is not fit for a header,
// sends nothing and answers status 0 as a request without a connection. Any thread but the
// message thread.
JobHttpReply sendWithToken (const ServiceRequest& request, const juce::String& accessToken, ServiceFailure& failure);
} // namespace teqo::billingRequest
