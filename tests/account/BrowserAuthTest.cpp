#include "account/BrowserAuth.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
TEST (BrowserAuth, ChallengeIsThePkceS256OfTheVerifier)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ (browserAuth::challenge ("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST (BrowserAuth, Base64UrlUsesTheUrlAlphabetWithoutPadding)
{
    const unsigned char urlCharacters[] { 0xfb, 0xff };
    EXPECT_EQ (browserAuth::base64url (urlCharacters, sizeof (urlCharacters)), "-_8");

    const std::vector<unsigned char> thirtyTwo (32, 0xff);
    const auto text = browserAuth::base64url (thirtyTwo.data(), thirtyTwo.size());
    EXPECT_EQ (text.length(), 43);
    EXPECT_TRUE (browserAuth::secret (text));
}

TEST (BrowserAuth, NewTokensHaveTheTokenFormAndDiffer)
{
    const auto first = browserAuth::newToken();
    const auto second = browserAuth::newToken();
    EXPECT_TRUE (browserAuth::secret (first));
    EXPECT_TRUE (browserAuth::secret (second));
    EXPECT_NE (first, second);
}

struct SecretCase
{
    const char* name;
    juce::String text;
    bool token;
};

class BrowserAuthSecret : public ::testing::TestWithParam<SecretCase> {};

TEST_P (BrowserAuthSecret, AcceptsExactly43TokenCharacters)
{
    EXPECT_EQ (browserAuth::secret (GetParam().text), GetParam().token);
}

const juce::String fortyTwo = juce::String::repeatedString ("aZ0-_", 8) + "xy";

INSTANTIATE_TEST_SUITE_P (
    Texts, BrowserAuthSecret,
    ::testing::Values (SecretCase { "fortyThree", fortyTwo + "Q", true },
                       SecretCase { "fortyTwo", fortyTwo, false },
                       SecretCase { "fortyFour", fortyTwo + "QQ", false },
                       SecretCase { "empty", "", false },
                       SecretCase { "standardPlus", fortyTwo + "+", false },
                       SecretCase { "padding", fortyTwo + "=", false },
                       SecretCase { "space", fortyTwo + " ", false },
                       SecretCase { "percentEncoded", fortyTwo.substring (2) + "%2D", false },
                       SecretCase { "nonAscii", fortyTwo + juce::String::charToString (0x00e9), false }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
} // namespace teqo
