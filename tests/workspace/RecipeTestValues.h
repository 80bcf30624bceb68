#pragma once

#include "tests/workspace/RecipeTestSupport.h"

#include <string>

namespace teqo::test
{
// Any JSON value from its text, scalars included; "null" gives the void value (an absent part).
inline juce::var value (const std::string& jsonText)
{
    const auto trimmed = juce::String (jsonText).trim();

    if (trimmed.startsWithChar ('{') || trimmed.startsWithChar ('['))
        return json (jsonText.c_str());

    auto scalar = juce::JSON::fromString (trimmed);
    EXPECT_TRUE (! scalar.isVoid() || trimmed == "null") << "Test JSON does not parse: " << jsonText;
    return scalar;
}

// The doubles' pricing as the service states it: a base rate per second and a share per extra take.
inline constexpr auto doublesPricing = R"({"kind": "doubles", "base_credits_per_second": 10, "take_percent": 40})";
} // namespace teqo::test
