#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

namespace teqo::test
{
// A JSON value from its text (any JSON value, null included); a text that does not parse fails
// the test, so a typo never passes for an input that should be refused.
inline juce::var json (const std::string& text)
{
    const auto trimmed = juce::String (text).trim();
    auto value = juce::JSON::fromString (trimmed);

    if (value.isVoid() && trimmed != "null")
        ADD_FAILURE() << "Test JSON does not parse: " << text;

    return value;
}

// The compact JSON text of a value, for comparing outputs key order included.
inline std::string jsonString (const juce::var& value)
{
    return juce::JSON::toString (value, true).toStdString();
}

// The JSON text of a parsed text, so expectations are written the way outputs print.
inline std::string canonical (const std::string& text)
{
    return jsonString (json (text));
}
} // namespace teqo::test
