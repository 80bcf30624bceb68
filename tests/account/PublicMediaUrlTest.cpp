#include "account/PublicMediaUrl.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
struct MediaUrlCase
{
    const char* name;
    const char* url;
    bool accepted;
};

void PrintTo (const MediaUrlCase& c, std::ostream* os) { *os << c.name; }

class PublicMediaUrl : public ::testing::TestWithParam<MediaUrlCase>
{
};

TEST_P (PublicMediaUrl, AcceptsOnlyCanonicalHttpsMedia)
{
    EXPECT_EQ (isCanonicalPublicMediaUrl (juce::String::fromUTF8 (GetParam().url)), GetParam().accepted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    PublicMediaUrl,
    ::testing::Values (
        MediaUrlCase { "plainRoot", "https://media.teqo.app/portraits/", true },
        MediaUrlCase { "fileUrl", "https://media.teqo.app/portraits/a.png", true },
        MediaUrlCase { "domainWithoutPath", "https://media.teqo.app", true },
        MediaUrlCase { "doubleSlashInPath", "https://media.teqo.app/a//b.png", true },
        MediaUrlCase { "withPort", "https://media.teqo.app:8443/a/", true },
        MediaUrlCase { "nonAsciiPath", "https://media.teqo.app/st\xc3\xbc" "ck/", true },
        MediaUrlCase { "plainHttp", "http://media.teqo.app/a/", false },
        MediaUrlCase { "schemeInCapitals", "HTTPS://media.teqo.app/a/", false },
        MediaUrlCase { "query", "https://media.teqo.app/a.png?x=1", false },
        MediaUrlCase { "fragment", "https://media.teqo.app/a.png#x", false },
        MediaUrlCase { "percentEscape", "https://media.teqo.app/a%2e/", false },
        MediaUrlCase { "backslash", "https://media.teqo.app\\a/", false },
        MediaUrlCase { "space", "https://media.teqo.app/a b/", false },
        MediaUrlCase { "tab", "https://media.teqo.app/a\tb/", false },
        MediaUrlCase { "delete", "https://media.teqo.app/a\x7f/", false },
        MediaUrlCase { "userInAuthority", "https://user@media.teqo.app/a/", false },
        MediaUrlCase { "emptyAuthority", "https:///a/", false },
        MediaUrlCase { "onlyAPort", "https://:443/a/", false },
        MediaUrlCase { "dotSegment", "https://media.teqo.app/./a/", false },
        MediaUrlCase { "dotDotSegment", "https://media.teqo.app/a/../b/", false },
        MediaUrlCase { "trailingDotDot", "https://media.teqo.app/a/..", false },
        MediaUrlCase { "dotsInsideNameAreFine", "https://media.teqo.app/a..b/.c/", true },
        MediaUrlCase { "empty", "", false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
} // namespace teqo
