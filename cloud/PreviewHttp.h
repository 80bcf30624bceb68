#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace teqo
{
// The one HTTP exchange of the vocal preview job and of the processor's preview policy and
// device registration requests.

// The largest reply body a preview exchange accepts (2 MiB).
inline constexpr std::size_t previewReplyMaxBytes = 2097152;

// Connection time-out of every preview exchange.
inline constexpr int previewConnectTimeoutMs = 15000;

// Header lines of a preview request: "Authorization: Bearer <access token>" and, when
// deviceToken is not empty, the processing-device line after it. Pure; any thread.
juce::String previewHeaderLines (const juce::String& accessToken, const juce::String& deviceToken);

// Performs one exchange: the method, the header lines (each ending in "\r\n"), a 15000 ms
// connection time-out, no redirect followed (a 3xx is the reply) and a body of at most
// previewReplyMaxBytes. `form`, when not empty, is sent as multipart/form-data in its order.
// No connection gives status 0 with no headers and no body; a longer body gives the job
// client's error reply (status 500). The request ends early when `cancelled` says so, or,
// without a predicate, when the background pool running it is being drained. Blocking; any
// thread except the message and audio threads.
JobHttpReply previewHttp (const juce::String& url, const juce::String& method, const juce::String& headerLines,
                          std::vector<ServiceFormPart> form = {}, std::function<bool()> cancelled = {});
} // namespace teqo
