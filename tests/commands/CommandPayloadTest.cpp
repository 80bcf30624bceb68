#include "commands/CommandPayload.h"

#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace teqo::test
{
namespace
{
std::string shown (const std::optional<int>& value)
{
    return value.has_value() ? std::to_string (*value) : "absent";
}

std::string shown (const std::optional<bool>& value)
{
    return value.has_value() ? (*value ? "true" : "false") : "absent";
}

struct PayloadReaderCase
{
    const char* value; // JSON text of the page value
    const char* text;
    const char* integer;
    bool flag;
    const char* jsonBoolean;
    const char* jsonNumber;
};

// One page value read in each of the five ways.
TEST (CommandPayloadReaders, ReadEachValueInItsOwnWay)
{
    const auto maxInt = std::to_string (std::numeric_limits<int>::max());
    const auto minInt = std::to_string (std::numeric_limits<int>::min());

    const PayloadReaderCase cases[] {
        { "null", "", "absent", false, "absent", "absent" },
        { "1", "1", "1", true, "absent", "1" },
        { "1.0", "1.0", "1", true, "absent", "1.0" },
        { "1.9", "1.9", "1", true, "absent", "1.9" },
        { "-1.9", "-1.9", "-1", true, "absent", "-1.9" },
        { R"("1")", "1", "1", true, "absent", "absent" },
        { R"(" 7 ")", " 7 ", "7", true, "absent", "absent" },
        { R"("1.0")", "1.0", "1", true, "absent", "absent" },
        { R"("-2e1")", "-2e1", "-20", true, "absent", "absent" },
        { R"("5abc")", "5abc", "absent", true, "absent", "absent" },
        { R"("")", "", "absent", false, "absent", "absent" },
        { R"("1e400")", "1e400", "absent", true, "absent", "absent" },
        { "4294967297", "4294967297", maxInt.c_str(), true, "absent", "4294967297" },
        { "-4294967297", "-4294967297", minInt.c_str(), true, "absent", "-4294967297" },
        { "1e300", "1.0e300", maxInt.c_str(), true, "absent", "1e300" },
        { "true", "1", "absent", true, "true", "absent" },
        { "false", "0", "absent", false, "false", "absent" },
        { R"("true")", "true", "absent", true, "absent", "absent" },
        { R"({"a": 1})", "", "absent", true, "absent", "absent" },
        { "[1]", "", "absent", true, "absent", "absent" },
    };

    for (const auto& c : cases)
    {
        const auto read = value (c.value);
        EXPECT_EQ (commandValue::text (read), juce::String (c.text)) << c.value;
        EXPECT_EQ (shown (commandValue::integer (read)), c.integer) << c.value;
        EXPECT_EQ (commandValue::flag (read), c.flag) << c.value;
        EXPECT_EQ (shown (commandValue::jsonBoolean (read)), c.jsonBoolean) << c.value;

        if (const auto number = commandValue::jsonNumber (read); number.has_value())
            EXPECT_EQ (*number, static_cast<double> (read)) << c.value;
        else
            EXPECT_STREQ ("absent", c.jsonNumber) << c.value;
    }
}

TEST (CommandPayload, ReadsTheActionOfEitherShape)
{
    EXPECT_EQ (CommandPayload (juce::var ("stop")).action(), "stop");
    EXPECT_EQ (CommandPayload (json (R"({"action": "voice"})")).action(), "voice");
    EXPECT_EQ (CommandPayload (json (R"({"action": 5})")).action(), "5");
    EXPECT_EQ (CommandPayload (json (R"({"action": {"name": "voice"}})")).action(), "");
    EXPECT_EQ (CommandPayload (json (R"(["voice"])")).action(), "");
    EXPECT_EQ (CommandPayload (juce::var()).action(), "");
}

TEST (CommandPayload, ABareStringCarriesNoPayload)
{
    const CommandPayload bare (juce::var ("voice"));
    EXPECT_TRUE (bare["action"].isVoid());
    EXPECT_EQ (bare.text ("action"), "");
    EXPECT_EQ (bare.integer ("version", 0), 0);
    EXPECT_TRUE (bare.flag ("begin", true)) << "absent keys read as their default";
    EXPECT_FALSE (bare.isVersionOne());
}

TEST (CommandPayload, PassesTheVersionGateOnlyAsTheIntegerOne)
{
    struct VersionCase
    {
        const char* command;
        bool passes;
    };

    for (const auto& c : { VersionCase { R"({"version": 1})", true }, VersionCase { R"({"version": 1.0})", true },
                           VersionCase { R"({"version": "1"})", true }, VersionCase { R"({"version": 2})", false },
                           VersionCase { R"({})", false }, VersionCase { R"({"version": true})", false },
                           VersionCase { R"({"version": 4294967297})", false }, VersionCase { R"([1])", false } })
        EXPECT_EQ (CommandPayload (value (c.command)).isVersionOne(), c.passes) << c.command;
}
} // namespace
} // namespace teqo::test
