#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// Where the remote processing service lives and how this client names itself to it. The
// host names have built-in defaults; TEQO_API_URL, TEQO_WEB_URL and TEQO_CA_FILE in the
// environment override them (read on every call, so a changed environment takes effect).

// Base URL of the service's REST interface, without a trailing slash. Any thread.
juce::String serviceApiBaseUrl();

// Base URL of the service's web host (workspace page, sign-in and account pages). Any thread.
juce::String serviceWebBaseUrl();

// The API base URL followed by the given path ("/login"). Any thread.
juce::String serviceApiUrl (const juce::String& path);

// The web base URL followed by the given path. Any thread.
juce::String serviceWebUrl (const juce::String& path);

// An extra trusted CA bundle (PEM) added to the system's trust, or an empty path. Any thread.
juce::String serviceExtraCaFile();

// The service's support e-mail address, used in the user messages about disabled accounts.
juce::String serviceSupportEmail();

// The client version sent to the service ("2.0.3"). Any thread.
juce::String clientVersion();

// The operating system as the service is told it: "Mac OSX " and the version on macOS, the
// system's own name and version elsewhere. Every request that sends "os" uses this. Any thread.
juce::String clientOperatingSystem();

// The User-Agent header value of every service request. Any thread.
juce::String clientUserAgent();

// True when the text is a service id in UUID form: 36 characters, '-' at 8, 13, 18 and 23,
// hexadecimal digits of either case everywhere else. Any thread.
bool isServiceUuid (const juce::String& text);
} // namespace teqo
