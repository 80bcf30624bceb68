#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

namespace teqo
{
// The pure parts of the small account actions of the page: code redemption, the live ticket and
// announcement links. No GUI modules; any thread.

namespace accountLinkMessage
{
inline constexpr const char* connectToRedeem = "Connect to TEQO to redeem your code.";
inline constexpr const char* signInToRedeem = "Sign in to redeem a code.";
inline constexpr const char* invalidCode = "Enter a valid code.";
inline constexpr const char* redeemed = "Code redeemed. Your account is updating.";
inline constexpr const char* couldNotConnect = "Could not connect to TEQO. Check your connection and try again.";
inline constexpr const char* unableToComplete = "Unable to complete this request. Please try again.";
inline constexpr const char* browserNotOpened = "Could not open your browser. Try the account action again.";
} // namespace accountLinkMessage

// True for an announcement link the page may open: at most 2048 characters, "https://" exactly,
// and a host (up to the first "/", then "?", then "#") equal, ignoring case, to `webHost` or to
// "www." and `webHost`; so no other scheme, port, user information or subdomain.
bool allowedAnnouncementUrl (const juce::String& url, const juce::String& webHost);

// The same rule for the service's own web host (its base URL's host).
bool allowedAnnouncementUrl (const juce::String& url);

// The host of an "https://" base URL ("https://teqo.app" gives "teqo.app"); empty otherwise.
juce::String httpsHostOf (const juce::String& url);

// True for a code that may be sent: not empty, at most 128 characters, no line feed or carriage
// return. `code` is already trimmed.
bool validRedemptionCode (const juce::String& code);

// What a redemption answered: success only for an object whose "success" is true, whatever the
// status; otherwise the user's message.
struct RedemptionOutcome
{
    bool success = false;
    juce::String message;
};

// Reads a "/user/redeem-code" reply. `connected` is false when no connection could be made.
// A body over 1048576 bytes is an unreadable reply.
RedemptionOutcome readRedemptionReply (const JobHttpReply& reply, bool connected);

// The ticket of a "/v1/account/live-ticket" reply: its "ticket" when the status is 200, the body
// has at most 4096 bytes and the ticket is exactly 64 hexadecimal digits; else empty.
juce::String liveTicketFromReply (const JobHttpReply& reply);

// True for a token that may go into the ticket request's header: not empty, at most 4096
// characters, no carriage return or line feed.
bool usableTicketToken (const juce::String& accessToken);
} // namespace teqo
