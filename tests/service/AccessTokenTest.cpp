#include "service/AccessToken.h"

#include <gtest/gtest.h>

namespace
{
struct AccessTokenCase
{
    const char* name;
    juce::String token;
    bool valid;
};

juce::String repeated (juce::juce_wchar character, int count)
{
    return juce::String::repeatedString (juce::String::charToString (character), count);
}

class AccessTokenCases : public ::testing::TestWithParam<AccessTokenCase> {};

TEST_P (AccessTokenCases, AcceptsOnlyPrintableTokensOfAtMost512CodePoints)
{
    EXPECT_EQ (teqo::validAccessToken (GetParam().token), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P (
    Tokens, AccessTokenCases,
    ::testing::Values (
        AccessTokenCase { "plain", "eyJhbGciOi.abc-123_x", true },
        AccessTokenCase { "oneCharacter", "a", true },
        AccessTokenCase { "empty", "", false },
        AccessTokenCase { "exactly512CodePoints", repeated (0x00e9, 512), true },
        AccessTokenCase { "codePoints513", repeated ('a', 513), false },
        AccessTokenCase { "carriageReturn", "abc\rdef", false },
        AccessTokenCase { "lineFeed", "abc\n", false },
        AccessTokenCase { "tab", "abc\tdef", false },
        AccessTokenCase { "delete", juce::String ("abc") + juce::String::charToString (0x7f), false },
        AccessTokenCase { "c1Control", juce::String ("abc") + juce::String::charToString (0x85), false },
        AccessTokenCase { "spaceAllowed", "abc def", true }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
