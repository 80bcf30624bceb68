#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
struct NumbersCase
{
    const char* name;
    const char* text;
    bool fits;
};

void PrintTo (const NumbersCase& row, std::ostream* out)
{
    *out << row.name;
}

class NumbersFit : public ::testing::TestWithParam<NumbersCase> {};

TEST_P (NumbersFit, OnlyWhatTheFrameworksParserReadsWithoutOverflow)
{
    const auto text = juce::String::fromUTF8 (GetParam().text);
    EXPECT_EQ (teqo::workspaceJson::numbersFit (text), GetParam().fits);

    // What is found to fit parses without touching an overflow (the sanitizer build checks it).
    if (GetParam().fits)
        juce::JSON::fromString (text);
}

INSTANTIATE_TEST_SUITE_P (
    Texts, NumbersFit,
    ::testing::Values (
        NumbersCase { "largestInteger", "[9223372036854775807, -9223372036854775807]", true },
        NumbersCase { "oneMore", "[9223372036854775808]", false },
        NumbersCase { "longExponent", "[1e1234567890]", false },
        NumbersCase { "negativeExponent", "[1.5e-300]", true },
        NumbersCase { "blankAfterMinus", "[- 5]", true },
        // The framework's parser takes the character after a minus sign as a digit, whatever it is.
        NumbersCase { "minusBeforeABracket", "[-]5555555555555555555", false },
        NumbersCase { "minusAtTheEnd", "[1, -", false },
        NumbersCase { "minusInAText", R"(["-]99999999999999999999"])", true },
        // Texts in single quotes are texts to the framework's parser too.
        NumbersCase { "doubleQuoteInSingleQuotes", R"(['"', 99999999999999999999])", false },
        NumbersCase { "numberInSingleQuotes", R"(['99999999999999999999'])", true },
        NumbersCase { "escapedQuote", R"(["a\"99999999999999999999"])", true }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
