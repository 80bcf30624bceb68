#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace teqo
{
// Readers of the service's account replies. Pure functions over the reply; they build without
// the GUI modules, so that the fuzz targets can run them. Any thread.
namespace accountMessage
{
// The account requests' own failure text; the sign-in turns it into the connection message.
inline constexpr const char* requestFailed = "failed to make request";
inline constexpr const char* unableToComplete = "Unable to complete this request. Please try again.";
inline constexpr const char* couldNotSignIn = "Could not sign in. Please try again.";
inline constexpr const char* unableToOpenCheckout = "Unable to open checkout. Please try again.";
inline constexpr const char* recoveryNotUpdated = "Your cloud recovery choice could not be updated. Try again.";
} // namespace accountMessage

// The reply object of "/login", "/info" or "/user/paylink", or void when the reply counts as
// "failed to make request": no reply (status 0: no connection, time-out, truncated or over-long
// body), status 408, 429 or 500 and above, or a body that is no JSON object. Any other status,
// a redirect or a refusal included, goes on to the reply's reader. Any thread.
juce::var accountReplyObject (const JobHttpReply& reply);

// What "/login" answered: an access token fit for headers, the user id ("unknown" unless the
// reply names one) and the names of the user's voice models; or the user's message.
struct LoginReply
{
    juce::String error;
    juce::String accessToken;
    juce::String userId;
    juce::StringArray models;
};

// Reads a "/login" reply object (void for a failed request). Any thread.
LoginReply readLoginReply (const juce::var& reply);

// What "/info" answered, or an error: exactly "failed to make request" unless the service ended
// the session, which gives the user's message.
struct InfoReply
{
    juce::String error;
    bool premium = false;
    juce::var processingPolicy;
    std::uint64_t balance = 0;
    juce::StringArray models;
};

// Reads an "/info" reply object (void for a failed request). A negative balance counts as 0.
// Any thread.
InfoReply readInfoReply (const juce::var& reply);

// What "/user/paylink" answered: the checkout link, or the user's message.
struct PayLinkReply
{
    juce::String error;
    juce::String link;
};

// Reads a "/user/paylink" reply object (void for a failed request). Any thread.
PayLinkReply readPayLinkReply (const juce::var& reply);

// The page's form of the service's cloud audio recovery description: {"enabled", "eligible",
// "available", "revision", and, when the service gives them in range, "used_bytes",
// "reserved_bytes", "limit_bytes", "available_bytes", "next_expiry"}; void unless "enabled" and
// "eligible" are booleans. Any thread.
juce::var audioRecoveryPublic (const juce::var& description);

// What a read or change of "/v1/account/audio-recovery" answered: the normalised setting, or
// void and the user's message.
struct AudioRecoveryReply
{
    juce::var setting;
    juce::String message;
};

// Reads the reply of "/v1/account/audio-recovery". Any thread.
AudioRecoveryReply readAudioRecoveryReply (const JobHttpReply& reply);

// The profile data object of a valid "/user/profile" or "/user/profile/save" reply (status 200,
// "status" "success", an artist name the service takes, an empty or valid photo); void
// otherwise. `photoIsValid` decides whether a non-empty photo text is a valid photo. Any thread.
juce::var readAccountProfileReply (const JobHttpReply& reply, const std::function<bool (const juce::String&)>& photoIsValid);

// True when a page's request id is 1 to 96 characters of A-Z, a-z, 0-9, '_' and '-'. Any thread.
bool validProfileRequestId (const juce::String& requestId);
} // namespace teqo
