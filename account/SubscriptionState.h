#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

namespace teqo
{
// The public subscription object that the page and checkout read, from a "/user/subscriptions"
// reply at the moment `now`: {"loaded", "active"} always; for an accepted reply the trial and
// yearly-switch flags; for a running subscription "provider", "accessUntil" and "autoRenew".
// Any value is accepted, void included ({"loaded": false, "active": false}). Pure; any thread.
juce::var monthlySubscriptionPublic (const juce::var& reply, juce::Time now);

// True when the public object describes access running at `now`: loaded, active, and its
// "accessUntil" empty or later than now. Pure; any thread.
bool currentMonthlySubscription (const juce::var& state, juce::Time now);

// The reply value of a "/user/subscriptions" request: the parsed body with status 200 and at most
// 131072 bytes, else void. Pure; any thread.
juce::var subscriptionReplyValue (const JobHttpReply& reply);
} // namespace teqo
