#pragma once

#include "service/ServiceTransport.h"

#include <cstddef>

namespace teqo::accountService
{
// Paths of the service's account interface on its API host.
inline constexpr const char* loginPath = "/login";
inline constexpr const char* infoPath = "/info";
inline constexpr const char* payLinkPath = "/user/paylink";
inline constexpr const char* registerPath = "/register";
inline constexpr const char* forgotPasswordPath = "/forgot-password";
inline constexpr const char* browserSignInPath = "/v1/auth/browser/";
inline constexpr const char* profilePath = "/user/profile";
inline constexpr const char* profileSavePath = "/user/profile/save";
inline constexpr const char* audioRecoveryPath = "/v1/account/audio-recovery";
inline constexpr const char* socialConnectionsPath = "/v1/auth/social/connections";

// The reply cap of the account requests.
inline constexpr std::size_t replyCap = 1024 * 1024;

// A request to the API host under the account interface's rules: HTTPS only, no redirect
// followed, a 10000 ms connection time-out and a capped reply; a void body sends none.
// Any thread.
ServiceRequest request (const juce::String& method, const juce::String& path, const juce::var& jsonBody = {});

// The reply body as a JSON object, or void when it is no object. Any thread.
juce::var replyObject (const JobHttpReply& reply);

// True when the reply object's "status" is the text "success". Any thread.
bool isSuccess (const juce::var& replyObject);
} // namespace teqo::accountService
