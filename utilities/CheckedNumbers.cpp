#include "utilities/CheckedNumbers.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
template <typename Integer>
std::optional<Integer> checked (double value) noexcept
{
    // The bounds as doubles: the lowest is a power of two and exact; one past the highest is
    // too, so "below it" is exactly "within range" even where the highest itself rounds up.
    constexpr auto lowest = (double) std::numeric_limits<Integer>::lowest();
    constexpr auto pastHighest = -lowest;

    if (! std::isfinite (value))
        return std::nullopt;

    const auto cut = std::trunc (value);

    if (cut < lowest || cut >= pastHighest)
        return std::nullopt;

    return static_cast<Integer> (cut);
}

template <typename Integer>
std::optional<Integer> checked (const juce::var& value)
{
    if (value.isInt() || value.isBool())
        return checked<Integer> ((double) (int) value);

    if (value.isInt64())
    {
        const auto number = (juce::int64) value;

        if (number < (juce::int64) std::numeric_limits<Integer>::lowest() || number > (juce::int64) std::numeric_limits<Integer>::max())
            return std::nullopt;

        return static_cast<Integer> (number);
    }

    if (value.isDouble())
        return checked<Integer> ((double) value);

    if (value.isString())
        return checked<Integer> (value.toString().getDoubleValue());

    return std::nullopt;
}
} // namespace

std::optional<int> checkedInt (double value) noexcept
{
    return checked<int> (value);
}

std::optional<int> checkedInt (const juce::var& value)
{
    return checked<int> (value);
}

std::optional<juce::int64> checkedInt64 (double value) noexcept
{
    return checked<juce::int64> (value);
}

std::optional<juce::int64> checkedInt64 (const juce::var& value)
{
    return checked<juce::int64> (value);
}
} // namespace teqo
