#include "service/AccessToken.h"

#include <gtest/gtest.h>

namespace
{
struct TokenCase
{
    const char* name;
    juce::String token;
    bool valid;
};

juce::String repeated (juce::juce_wchar character, int count)
{
    return juce::String::repeatedString (juce::String::charToString (character), count);
}

class AccessTokenCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P (AccessTokenCases, AcceptsOnlyPrintableTokensOfAtMost512CodePoints)
{
    EXPECT_EQ (teqo::validAccessToken (GetParam().token), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P (
    Tokens, AccessTokenCases,
    ::testing::Values (
        TokenCase { "plain", "eyJhbGciOi.abc-123_x", true },
        TokenCase { "oneCharacter", "a", true },
        TokenCase { "empty", "", false },
        TokenCase { "exactly512CodePoints", repeated (0x00e9, 512), true },
        TokenCase { "codePoints513", repeated ('a', 513), false },
        TokenCase { "carriageReturn", "abc\rdef", false },
        TokenCase { "lineFeed", "abc\n", false },
        TokenCase { "tab", "abc\tdef", false },
        TokenCase { "delete", juce::String ("abc") + juce::String::charToString (0x7f), false },
        TokenCase { "c1Control", juce::String ("abc") + juce::String::charToString (0x85), false },
        TokenCase { "spaceAllowed", "abc def", true }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
