#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The clone stack prices of a clone-access reply's "stacks": an object with a "doubles" and a
// "harmony" quote, each present only when valid ({"enabled", "credits_per_second", "revision"},
// plus "take_price_version" 2 and "take_pricing" for doubles priced per take). Idempotent.
// Pure; any thread.
juce::var cloneStackQuotes (const juce::var& stacks);

// What a clone-access reply grants the account.
struct CloneAccessTerms
{
    bool entitled = false;
    int creditsPerSecond = 0;
    int rateRevision = 0;
    bool transposeSupported = false;
    int transposeLimit = 12;
    int referenceMaxSeconds = 10;
    juce::var stacks;
};

// The terms of a "/v1/clone/access" reply with its HTTP status; the reply is the parsed body, or
// void when there was none. Anything short of a complete, current grant is "not entitled".
// Pure; any thread.
CloneAccessTerms cloneAccessTerms (int status, const juce::var& reply);
} // namespace teqo
