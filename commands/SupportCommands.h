#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

namespace teqo
{
class WorkspaceCommandTable;

// One support request as it leaves for the service: its kind, the page's ids that its answer
// carries back, the body's JSON text, and the account it was made for.
struct SupportRequest
{
    bool session = false;  // "/v1/support/session"; else "/v1/support/requests"
    juce::String requestId;
    juce::String documentId;
    juce::String body;
    juce::String accessToken;
    juce::String userId;
};

// What the page gets back: the service's HTTP status (0 when no reply arrived) and its reply
// parsed as JSON (void when there is none, it is no JSON or it is over the cap).
struct SupportReply
{
    int status = 0;
    juce::var payload;
};

// The largest reply read, and the smallest body that is never sent.
inline constexpr std::size_t maxSupportReplyBytes = 32768;
inline constexpr std::size_t refusedSupportBodyBytes = 1450001;

// POSTs the request's body to its path of the service's API host: JSON, 10000 ms to connect, no
// redirect followed. A reply body over maxSupportReplyBytes keeps its status without a payload.
// Blocks; any thread but the message thread.
SupportReply exchangeSupportRequest (const SupportRequest& request);

// How support requests leave: queued on the shared pool of background requests (false when it
// took nothing) and sent there. Tests replace them.
struct SupportServices
{
    std::function<bool (std::function<void()>)> launch;
    std::function<SupportReply (const SupportRequest&)> exchange;

    // launchBackgroundTask and exchangeSupportRequest.
    static SupportServices standard();
};

// "supportSession" and "supportRequest": the page's support form sent to the service and its
// answer relayed unread as "teqoSupportResult". Routed before both gates: a command from another
// page or with an unfit request id ends silently; a signed-out editor, an unreachable service,
// a form that is no object and a body of refusedSupportBodyBytes or more are answered at once
// with 401, 503, 400 and 413. The answer of a request that left goes to the page only while the
// editor lives with its web view host, and as 401 once the account changed meanwhile.
void addSupportCommands (WorkspaceCommandTable& table, SupportServices services = SupportServices::standard());
} // namespace teqo
