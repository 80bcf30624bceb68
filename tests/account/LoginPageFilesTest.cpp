#include "account/LoginPageFiles.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
struct ServedFile
{
    const char* path;
    const char* mimeType;
    std::string leadingBytes;  // what a file of its kind begins with
};

class LoginPageFiles : public ::testing::TestWithParam<ServedFile> {};

std::string leading (const LoginPageFile& file, std::size_t count)
{
    return std::string (static_cast<const char*> (file.data), std::min (count, file.size));
}

TEST_P (LoginPageFiles, AreServedWithTheirTypeAndNoOtherSpellingOfThePath)
{
    const auto& row = GetParam();
    const auto file = loginPageFile (row.path);
    ASSERT_TRUE (file.has_value());
    EXPECT_STREQ (file->mimeType, row.mimeType);
    EXPECT_EQ (leading (*file, row.leadingBytes.size()), row.leadingBytes);

    const auto path = juce::String (row.path);
    if (path != "/")
    {
        EXPECT_FALSE (loginPageFile (path.toUpperCase()).has_value());
        EXPECT_FALSE (loginPageFile (path.substring (1)).has_value());
        EXPECT_FALSE (loginPageFile (path + "/").has_value());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, LoginPageFiles,
    ::testing::Values (ServedFile { "/", "text/html", "<!doctype html>" },
                       ServedFile { "/index.html", "text/html", "<!doctype html>" },
                       ServedFile { "/login.css", "text/css", "@font-face" },
                       ServedFile { "/login.js", "text/javascript", "\"use strict\";" },
                       ServedFile { "/password-strength.js", "text/javascript", "/*! zxcvbn-ts" },
                       ServedFile { "/logo.png", "image/png", "\x89PNG" },
                       ServedFile { "/inter.ttf", "font/ttf", "OTTO" },
                       ServedFile { "/provider-sign-in.css", "text/css", "@font-face" },
                       ServedFile { "/google-logo.png", "image/png", "\x89PNG" },
                       ServedFile { "/google-sans-medium.woff2", "font/woff2", "wOF2" },
                       ServedFile { "/apple-logo.svg", "image/svg+xml", "<svg" }),
    [] (const auto& row)
    {
        auto name = juce::String (row.param.path).retainCharacters ("abcdefghijklmnopqrstuvwxyz");
        return (name.isEmpty() ? juce::String ("root") : name).toStdString();
    });

TEST (LoginPageFilesBeyondTheTable, GetNothingAndTheLicencesTravelWithThePage)
{
    for (const auto* path : { "", "/licences.txt", "/logo.svg", "/../index.html", "/index.html?x=1", "/google-mark.svg" })
        EXPECT_FALSE (loginPageFile (path).has_value()) << path;

    // The estimator carries the word lists, and the licences of every outside file are embedded.
    const auto estimator = loginPageFile ("/password-strength.js");
    ASSERT_TRUE (estimator.has_value());
    const auto script = juce::String::fromUTF8 (static_cast<const char*> (estimator->data), (int) estimator->size);
    for (const auto* part : { "zxcvbnts.core", "zxcvbnts[\"language-common\"]", "zxcvbnts[\"language-en\"]" })
        EXPECT_TRUE (script.contains (part)) << part;
    EXPECT_GT (estimator->size, 1000000u);

    const auto licences = loginPageLicences();
    for (const auto* name : { "zxcvbn-ts", "fastest-levenshtein", "Bootstrap Icons", "Open Sans", "Inter" })
        EXPECT_TRUE (licences.contains (name)) << name;

    const auto logo = loginPageLogoPng();
    ASSERT_GT (logo.getSize(), 8u);
    EXPECT_EQ (std::string (static_cast<const char*> (logo.getData()), 4), "\x89PNG");
}
} // namespace
} // namespace teqo
