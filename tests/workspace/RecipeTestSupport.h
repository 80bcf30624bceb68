#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// Helpers for table tests of the recipe normalisers: inputs written as JSON, outputs compared as
// JSON text so that key order and integer-versus-double types count.
namespace teqo::test
{
// Parses UTF-8 JSON text; fails the test when the text is not JSON.
inline juce::var json (const char* utf8)
{
    juce::var result;
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (utf8), result);
    EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage() << " in " << utf8;
    return result;
}

// One-line JSON text of a value, "absent" for the void value itself.
inline std::string text (const juce::var& value)
{
    if (value.isVoid())
        return "absent";

    return juce::JSON::toString (value, true).toStdString();
}

// A deep copy of an object with one key set (kept in place when it already exists).
inline juce::var with (const juce::var& base, const char* key, const juce::var& value)
{
    auto copy = base.clone();
    copy.getDynamicObject()->setProperty (key, value);
    return copy;
}

// A deep copy of an object without one key.
inline juce::var without (const juce::var& base, const char* key)
{
    auto copy = base.clone();
    copy.getDynamicObject()->removeProperty (key);
    return copy;
}

// A text of `count` copies of a UTF-8 character sequence.
inline juce::String repeated (const char* utf8, int count)
{
    return juce::String::repeatedString (juce::String::fromUTF8 (utf8), count);
}

// An expected output: "absent", or JSON text compared after a parse and rewrite (so spacing is
// free but key order and number types are not).
inline std::string expectedText (const std::string& expected)
{
    return expected == "absent" ? expected : text (json (expected.c_str()));
}

// Sample clone reference ids and a minimal valid clone part.
inline constexpr auto sampleReferenceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline constexpr auto sampleLocalCopyId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

inline juce::var minimalClone()
{
    return json (R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5})");
}

// A choir of two voices, as the "choir" member of a selection's JSON text.
inline constexpr auto choirMember = R"("choir": {"ensemble": "mixed", "width": 0.5, "seed": 3, "voices": [
    {"voice": "Alto", "model_reference": {"id": 1, "revision": 1}, "transpose": 0},
    {"voice": "Bass", "model_reference": {"id": 2, "revision": 1}, "transpose": -12}]})";

struct NormaliserCase
{
    std::string name;
    juce::var input;
    std::string expected;
};

// Checks every row: the output text, that the input was left untouched, and that normalising
// the output again gives the same output.
inline void expectNormalises (const std::function<juce::var (const juce::var&)>& normalise,
                              const std::vector<NormaliserCase>& cases)
{
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto inputBefore = text (row.input);
        const auto output = normalise (row.input);

        EXPECT_EQ (text (output), expectedText (row.expected));
        EXPECT_EQ (text (row.input), inputBefore);

        if (output.isObject())
        {
            EXPECT_NE (output.getDynamicObject(), row.input.getDynamicObject()) << "a valid result is a new object";
            EXPECT_EQ (text (normalise (output)), text (output)) << "not idempotent";
        }
    }
}
} // namespace teqo::test
