#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace teqo
{
// Whether, and on which terms, the service offers vocal previews to the signed-in account.

// The policy keys copied into the page's vocal-preview object.
inline constexpr std::array<const char*, 10> vocalPreviewPolicyKeys {
    "enabled", "recipe_version", "premium_only", "eligible", "seconds",
    "minimum_credits", "account_daily", "device_daily", "cooldown_seconds", "allowance"
};

// How long an accepted policy stays valid, and how often the timer asks for a new one.
inline constexpr double vocalPreviewPolicyValidMs = 45000.0;
inline constexpr double vocalPreviewPolicyIntervalMs = 30000.0;

// Reads the policy for the access token (GET /v1/vocal-previews) with the stored processing-
// device token. A token the service rejects is deleted (only while the file still holds it)
// and the policy read again without one; when the service asks for a device registration
// and none is stored, one is registered and the policy read again. Every change of the token
// file happens under its cross-process lock, whose wait gives up when shouldStop answers
// true. Void when no policy came (failure, non-200 reply, no JSON). Blocking: a background
// thread.
juce::var fetchVocalPreviewPolicy (const juce::String& accessToken, const std::function<bool()>& shouldStop);

// Sets each policy key of the page object to the policy's value (void when it lacks one);
// a page object that is not an object becomes a new one first. Message thread.
void copyVocalPreviewPolicy (juce::var& pageObject, const juce::var& policy);

// True when the policy offers previews to this account: "enabled" and "eligible" both true.
bool vocalPreviewPolicyOffersPreviews (const juce::var& policy);
} // namespace teqo
