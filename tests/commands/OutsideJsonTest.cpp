#include "commands/OutsideJson.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo
{
namespace
{
std::string nested (int levels, const std::string& open = "[", const std::string& close = "]")
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += open;
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

TEST (OutsideJson, ReadsAnyValueWithinTheNestingBound)
{
    const struct
    {
        const char* name;
        std::string text;
        // The one-line JSON text of the value read, or "void".
        const char* expected;
    } cases[] = {
        { "object", R"({"a": [1, "b"]})", R"({"a": [1, "b"]})" },
        { "lone text", R"("queued")", R"("queued")" },
        { "lone number", "42", "42" },
        { "64 levels", nested (64), nullptr },
        { "65 levels", nested (65), "void" },
        { "65 levels of objects", nested (65, "{\"a\":", "}"), "void" },
        { "brackets inside texts do not count", "[\"" + std::string (100, '[') + "\"]", nullptr },
        { "a quote inside single quotes hides no bracket", "['\"'," + nested (65) + "]", "void" },
        { "an escaped quote ends no text", "[\"\\\"" + std::string (100, '[') + "\"]", nullptr },
        { "a number the parser would overflow on", "[99999999999999999999]", "void" },
        { "no JSON", "Bad gateway", "void" },
        { "empty", "", "void" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = parseOutsideJson (c.text);

        if (c.expected == nullptr)
            EXPECT_FALSE (parsed.isVoid());
        else
            EXPECT_EQ (parsed.isVoid() ? juce::String ("void") : juce::JSON::toString (parsed, true), juce::String (c.expected));
    }
}
} // namespace
} // namespace teqo
