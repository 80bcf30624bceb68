#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <string_view>

// The HTTP side of the loopback callback of a browser sign-in: what a request from the browser
// must be to count as the sign-in's callback, and the pages that answer it. Builds without the
// GUI modules; the listener thread (BrowserAuthCallback) does the socket work.
namespace teqo::browserAuth
{
// A request longer than this many characters is refused.
inline constexpr std::size_t maxRequestCharacters = 8192;

// What the callback of one attempt must match.
struct CallbackTarget
{
    juce::String hostHeader;    // "127.0.0.1:" and the port, the only Host accepted
    juce::String callbackPath;  // "/teqo-auth/" and the path token
    juce::String expectedState; // the attempt's state token
    juce::String webBaseUrl;    // the service's web host, whose origin alone may send the browser here
};

// The outcome of the check of one request.
struct CallbackRequest
{
    bool valid = false;
    bool canceled = false;  // the user declined at the provider ("access_denied")
    juce::String code;      // the authorization code; empty for a cancellation
};

// True for the bytes a request may hold: TAB, LF, CR and 0x20 to 0x7E. Any thread.
bool requestByteAllowed (unsigned char byte) noexcept;

// Checks a whole request as read (request line and headers up to the blank line, nothing
// after): a GET of HTTP/1.1 for the callback path with exactly the state and either a code or
// "error=access_denied", one Host equal to the target's, no foreign Origin, no Transfer-Encoding
// and no Content-Length but "0". Any thread.
CallbackRequest checkCallbackRequest (std::string_view request, const CallbackTarget& target);

// True when the Origin value is the service's web host over https, with or without "www." in
// front (and with the port only when the configured web host names one). Any thread.
bool acceptedOrigin (std::string_view origin, const juce::String& webBaseUrl);

// A page of the service's web host: https, the host (and port, when configured) and the path.
// Any thread.
juce::String webPageUrl (const juce::String& webBaseUrl, const juce::String& path);

// The service's page the browser goes to once the sign-in is settled. Any thread.
juce::String completionUrl (const juce::String& webBaseUrl);

// How the listener answers the browser.
enum class Answer
{
    canceled,        // 200 "Sign-in canceled"
    signedIn,        // 303 to the completion page, link page
    createAccount,   // 303, "You're almost there": accept the terms in TEQO
    confirmAccount,  // 303, "You're almost there": confirm the account in TEQO
    notCompleted,    // 200 "Sign-in wasn't completed"
    invalid          // 400 "Sign-in wasn't completed"
};

// The whole HTTP response of an answer: status line, the security headers with a
// Content-Security-Policy whose script source is the nonce, and the page. The page's script
// (which drops state and code from the address bar) is left out when the nonce is not a token.
// The wordmark is the PNG shown at the top of a full page; none is shown when it is empty.
// Any thread.
std::string callbackResponse (Answer answer, const juce::String& nonce, const juce::String& webBaseUrl,
                              const juce::MemoryBlock& wordmarkPng);
} // namespace teqo::browserAuth
