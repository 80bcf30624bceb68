#include "utilities/CheckedNumbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace teqo
{
namespace
{
TEST (CheckedNumbers, ConvertOnlyWhatAnIntegerHolds)
{
    constexpr auto nothing = std::nullopt;
    const auto infinity = std::numeric_limits<double>::infinity();

    const struct
    {
        const char* name;
        juce::var value;
        std::optional<int> asInt;
        std::optional<juce::int64> asInt64;
    } cases[] = {
        { "an int", 42, 42, 42 },
        { "a fraction is cut toward zero", -2.9, -2, -2 },
        { "the largest int", 2147483647.9, 2147483647, 2147483647 },
        { "one past the largest int", 2147483648.0, nothing, 2147483648LL },
        { "the smallest int", -2147483648.5, -2147483647 - 1, -2147483648LL },
        { "one below the smallest int", -2147483649.0, nothing, -2147483649LL },
        { "a huge number", 1.0e300, nothing, nothing },
        { "a huge negative number", -1.0e300, nothing, nothing },
        { "beyond 64 bits", 9.3e18, nothing, nothing },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), nothing, nothing },
        { "infinity", infinity, nothing, nothing },
        { "a 64-bit int beyond int", juce::var ((juce::int64) 5000000000), nothing, 5000000000LL },
        { "true", true, 1, 1 },
        { "text with a leading number", "12 seconds", 12, 12 },
        { "text with a huge number", "1e300", nothing, nothing },
        { "text without a number", "soon", 0, 0 },
        { "nothing", juce::var(), nothing, nothing },
        { "an object", juce::var (new juce::DynamicObject()), nothing, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (checkedInt (c.value), c.asInt);
        EXPECT_EQ (checkedInt64 (c.value), c.asInt64);

        if (c.value.isDouble())
        {
            EXPECT_EQ (checkedInt ((double) c.value), c.asInt);
            EXPECT_EQ (checkedInt64 ((double) c.value), c.asInt64);
        }
    }
}
} // namespace
} // namespace teqo
