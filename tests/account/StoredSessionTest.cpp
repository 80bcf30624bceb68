#include "account/StoredSession.h"

#include "tests/support/PrivateFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace teqo
{
namespace
{
using test::fileMode;

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}

TEST (StoredSession, IsTheNameTheSeparatorAndTheTokenExactly)
{
    ASSERT_TRUE (writeAccessTokenToDisk ("abc", "xy"));
    EXPECT_EQ (bytesOf (storedSessionFile()), std::string ("abc\x1fxy"));

    const auto stored = readStoredSession();
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->userName, "abc");
    EXPECT_EQ (stored->accessToken, "xy");

    // A line feed in the name is stored as it is, not as CR LF, and reads back the same.
    ASSERT_TRUE (writeAccessTokenToDisk ("a\nb", "xy"));
    EXPECT_EQ (bytesOf (storedSessionFile()), std::string ("a\nb\x1fxy"));
    EXPECT_EQ (readStoredSession()->userName, "a\nb");

    deleteStoredSession();
    EXPECT_FALSE (storedSessionFile().exists());
    EXPECT_FALSE (readStoredSession().has_value());
    deleteStoredSession();
}

TEST (StoredSession, AnUnfitTokenIsNeverWritten)
{
    ASSERT_TRUE (writeAccessTokenToDisk ("abc", "good"));

    for (const auto& token : { juce::String(), juce::String::repeatedString ("a", 513), juce::String ("a\rb"), juce::String ("a\tb") })
        EXPECT_FALSE (writeAccessTokenToDisk ("abc", token));

    EXPECT_EQ (readStoredSession()->accessToken, "good");
}

struct StoredSessionReadCase
{
    const char* name;
    std::string bytes;
    std::optional<std::pair<juce::String, juce::String>> session;
};

void PrintTo (const StoredSessionReadCase& row, std::ostream* out)
{
    *out << row.name;
}

class StoredSessionBytes : public ::testing::TestWithParam<StoredSessionReadCase> {};

TEST_P (StoredSessionBytes, GiveASessionOnlyForExactlyTwoPartsAndAFitToken)
{
    const auto& row = GetParam();
    ASSERT_TRUE (storedSessionFile().create().wasOk());
    ASSERT_TRUE (storedSessionFile().replaceWithData (row.bytes.data(), row.bytes.size()));

    const auto read = readStoredSession();
    ASSERT_EQ (read.has_value(), row.session.has_value());

    if (read.has_value())
    {
        EXPECT_EQ (read->userName, row.session->first);
        EXPECT_EQ (read->accessToken, row.session->second);
    }
}

using Session = std::pair<juce::String, juce::String>;
const std::string longToken (513, 'a');

INSTANTIATE_TEST_SUITE_P (
    Files, StoredSessionBytes,
    ::testing::Values (
        StoredSessionReadCase { "nameAndToken", "ada\x1ftok", Session { "ada", "tok" } },
        StoredSessionReadCase { "trailingSeparator", "ada\x1ftok\x1f", Session { "ada", "tok" } },
        StoredSessionReadCase { "emptyName", "\x1ftok", Session { "", "tok" } },
        StoredSessionReadCase { "twoSeparatorsBetween", "ada\x1f\x1ftok", std::nullopt },
        StoredSessionReadCase { "nameAndSeparatorOnly", "ada\x1f", std::nullopt },
        StoredSessionReadCase { "noSeparator", "adatok", std::nullopt },
        StoredSessionReadCase { "threeParts", "ada\x1ftok\x1fmore", std::nullopt },
        StoredSessionReadCase { "empty", "", std::nullopt },
        StoredSessionReadCase { "token512", "ada\x1f" + std::string (512, 'a'), Session { "ada", juce::String::repeatedString ("a", 512) } },
        StoredSessionReadCase { "token513", "ada\x1f" + longToken, std::nullopt },
        StoredSessionReadCase { "tokenWithCarriageReturn", "ada\x1ft\rk", std::nullopt },
        StoredSessionReadCase { "tokenWithLineFeed", "ada\x1ftok\n", std::nullopt },
        StoredSessionReadCase { "tokenWithTab", "ada\x1ft\tk", std::nullopt },
        StoredSessionReadCase { "tokenWithNul", std::string ("ada\x1ft\0k", 7), std::nullopt },
        StoredSessionReadCase { "tokenWithDelete", "ada\x1ft\x7fk", std::nullopt },
        StoredSessionReadCase { "notUtf8", "\xff\xfe\x1ftok", std::nullopt },
        StoredSessionReadCase { "strayByteAfterALead", "\xc3W\x1ftok", std::nullopt },
        StoredSessionReadCase { "twoByteName", "\xc3\xa9\x1ftok", Session { juce::String::charToString (0xe9), "tok" } },
        StoredSessionReadCase { "tooLarge", "ada\x1ftok" + std::string (70000, ' '), std::nullopt }),
    [] (const auto& row) { return std::string (row.param.name); });

class StoredSessionUnderUmask : public ::testing::TestWithParam<mode_t> {};

TEST_P (StoredSessionUnderUmask, FolderFileAndTemporaryFileAreTheUsersOnly)
{
    const test::ScopedUmask mask (GetParam());
    const auto folder = storedSessionFile().getParentDirectory();
    ASSERT_FALSE (folder.exists());

    ASSERT_TRUE (writeAccessTokenToDisk ("ada", "first"));
    EXPECT_EQ (fileMode (folder), 0700);
    EXPECT_EQ (fileMode (storedSessionFile()), 0600);

    // Every file the writer makes, its temporary one included, is private from creation.
    const auto watched = test::watchFileModesWhile (folder, []
    {
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE (writeAccessTokenToDisk ("ada", i % 2 == 0 ? "even" : "odd"));
    });

    EXPECT_GT (watched.seen, 0);
    EXPECT_EQ (watched.exposed, 0);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P (Umasks, StoredSessionUnderUmask, ::testing::Values (mode_t (022), mode_t (000)),
                          [] (const auto& row) { return row.param == 0 ? "umask000" : "umask022"; });
} // namespace
} // namespace teqo
