#include "cloud/JobEventReports.h"
#include "service/ServiceConfig.h"

#include "tests/support/LockHoldingProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teqo
{
namespace
{
constexpr auto storedId = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

TEST (JobEventReports, BodiesKeepTheirKeyOrderAndTheDownloadModeRule)
{
    struct BodyCase
    {
        std::string name;
        juce::String body;
        std::string expected;
    };

    const std::vector<BodyCase> cases {
        { "a manual failed download", transferReportBody ("e1", storedId, "plugin", "download_failed", false),
          "{\n  \"event_id\": \"e1\",\n  \"installation_id\": \"3f2504e0-4f89-41d3-9a0c-0305e82c3301\",\n"
          "  \"destination_app\": \"plugin\",\n  \"action\": \"download_failed\",\n  \"download_mode\": \"manual\"\n}" },
        { "an automatic download", transferReportBody ("e2", storedId, "standalone", "download", true),
          "{\n  \"event_id\": \"e2\",\n  \"installation_id\": \"3f2504e0-4f89-41d3-9a0c-0305e82c3301\",\n"
          "  \"destination_app\": \"standalone\",\n  \"action\": \"download\",\n  \"download_mode\": \"automatic\"\n}" },
        { "a drag has no download mode", transferReportBody ("e3", storedId, "plugin", "drag_started", true),
          "{\n  \"event_id\": \"e3\",\n  \"installation_id\": \"3f2504e0-4f89-41d3-9a0c-0305e82c3301\",\n"
          "  \"destination_app\": \"plugin\",\n  \"action\": \"drag_started\"\n}" },
        { "a handoff", handoffReportBody ("e4", "plugin", "save"),
          "{\n  \"event_id\": \"e4\",\n  \"platform\": \"plugin\",\n  \"method\": \"save\"\n}" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.body.replace ("\r\n", "\n").toStdString(), row.expected);
    }
}

TEST (JobEventReports, HandoffIdsMustBeStrictNonZeroServiceIds)
{
    EXPECT_TRUE (isHandoffJobId (storedId));
    EXPECT_TRUE (isHandoffJobId (juce::String (storedId).toUpperCase()));
    EXPECT_FALSE (isHandoffJobId ("00000000-0000-0000-0000-000000000000"));
    // Lenient parsing would read hexadecimal digits out of this and find a non-null id.
    EXPECT_FALSE (isHandoffJobId ("../../v1/account/abcdef0123456789abcd"));
    EXPECT_FALSE (isHandoffJobId ("{3f2504e0-4f89-41d3-9a0c-0305e82c330}"));
}

class InstallationId : public ::testing::Test
{
protected:
    juce::File folder = test::temporaryHome().getChildFile ("ids");
    juce::File idFile = folder.getChildFile ("creator-installation-v1.id");

    void store (const juce::String& content)
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (idFile.replaceWithText (content, false, false, nullptr));
    }
};

TEST_F (InstallationId, AcceptsOneLowerCaseIdAndReplacesAnythingElse)
{
    const juce::String id (storedId);

    struct IdCase
    {
        std::string name;
        juce::String content;
        bool kept;
    };

    const std::vector<IdCase> cases {
        { "the id alone", id, true },
        { "followed by a line end", id + "\n", true },
        { "between spaces", "  " + id + "  ", true },
        { "in upper case", id.toUpperCase(), false },
        { "followed by text on its line", id + " extra", false },
        { "in braces", "{" + id + "}", false },
        { "empty", "", false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        store (row.content);

        const auto result = creatorInstallationId (folder);

        if (row.kept)
        {
            EXPECT_EQ (result, id);
            EXPECT_EQ (idFile.loadFileAsString(), row.content) << "an accepted file is left alone";
        }
        else
        {
            EXPECT_TRUE (isServiceUuid (result));
            EXPECT_EQ (result, result.toLowerCase());
            EXPECT_NE (result, id);
            EXPECT_EQ (idFile.loadFileAsString(), result) << "36 characters, no line end";
            EXPECT_EQ (creatorInstallationId (folder), result) << "the new id stays";
        }
    }
}

TEST_F (InstallationId, WhileAnotherProcessWritesItTheCallerReadsWithoutWriting)
{
    test::LockHoldingProcess other (creatorInstallationLockName (idFile));
    ASSERT_TRUE (other.waitUntilHeld());

    EXPECT_EQ (creatorInstallationId (folder), "");
    EXPECT_FALSE (idFile.exists());

    store (storedId);
    EXPECT_EQ (creatorInstallationId (folder), storedId) << "a valid file needs no lock";
}

} // namespace
} // namespace teqo
