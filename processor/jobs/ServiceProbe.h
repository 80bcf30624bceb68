#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

namespace teqo
{
// The one check of whether the service answers at all: a plain GET of the API host's root.
namespace serviceProbe
{
inline constexpr int timeoutMs = 5000;
inline constexpr int maxRedirects = 5;
inline constexpr const char* unavailableMessage = "TEQO is unavailable. Check your connection and try again.";
} // namespace serviceProbe

// The scheme, host and port of a base URL, without any path: "https://api.example:8443/v2"
// gives "https://api.example:8443". Any thread.
juce::String serviceRootUrl (const juce::String& baseUrl);

// The probe's request to the root of the service's API host: no headers, no body, the reply
// body dropped, up to five https redirects, the whole exchange bounded by `timeout`. Any thread.
ServiceRequest serviceProbeRequest (int timeout);

// Sends the probe and tells whether a 2xx reply came back. Blocks up to the time-out: never
// on the message thread.
bool serviceAnswersProbe (int timeout);

// The editor's process button as the probe keeps it in step with the connection. The editor
// registers it with its processor while it is open; every call comes on the message thread.
class ProcessButtonLink
{
public:
    virtual ~ProcessButtonLink() = default;

    // Whether the button is effectively enabled (its parents included).
    virtual bool isProcessButtonEnabled() const = 0;

    // Enables the button and repaints it.
    virtual void enableProcessButton() = 0;

    // Disables the button, resets its two progress values to 0 and repaints it.
    virtual void disableProcessButton() = 0;
};
} // namespace teqo
