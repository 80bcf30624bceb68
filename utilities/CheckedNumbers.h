#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace teqo
{
// The one conversion of outside numbers to integers. A cast of a double that is not finite or
// lies outside the integer's range is undefined behaviour, and outside numbers (service
// replies, page messages, saved state) can be anything.

// The number as an int when it is finite and within int's range, cut toward zero as a cast
// cuts it; nothing otherwise. Any thread.
std::optional<int> checkedInt (double value) noexcept;

// The same for a value: an int, a 64-bit int or a double within range, a bool as 0 or 1, or text
// read as its leading number (as the framework reads text as a number); nothing for anything
// else, void included. Any thread.
std::optional<int> checkedInt (const juce::var& value);

// The same within the range of a 64-bit int. Any thread.
std::optional<juce::int64> checkedInt64 (double value) noexcept;
std::optional<juce::int64> checkedInt64 (const juce::var& value);
} // namespace teqo
