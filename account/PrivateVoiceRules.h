#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace teqo
{
// The checks of the private voice requests and replies. Build without the GUI modules. Pure;
// any thread.

// The page's change ("change" of the payload) normalised: "model_id", "expected_revision",
// "request_id", "action" and what the action needs; void when anything is invalid.
juce::var privateVoiceChange (const juce::var& payload);

// A service reply normalised to what the page may see ("voices", "events", "avatars", "shares",
// "usage" and the paging members); void when the reply is not acceptable.
juce::var privateVoicePublic (const juce::var& reply);

// The request body of a read ("model_id", "before", "before_usage", "after_model_id" as given,
// then "access_token") or a change ("user_password" for a share, "change", "access_token");
// none when a member breaks its rule.
std::optional<juce::var> privateVoiceReadBody (const juce::var& payload, const juce::String& accessToken);
std::optional<juce::var> privateVoiceChangeBody (const juce::var& payload, const juce::String& accessToken);

// The service's own text of a failed change when it is one the page may show; else empty.
juce::String privateVoiceServerMessage (const juce::var& reply);

// The user's message of a failed request by HTTP status.
juce::String privateVoiceFailureMessage (int status);
} // namespace teqo
