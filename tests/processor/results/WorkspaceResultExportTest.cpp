#include "processor/results/WorkspaceResultExport.h"

#include "processor/PluginProcessor.h"

#include "tests/processor/ProcessorTestAccount.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teqo
{
namespace
{
constexpr auto exportedJobId = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

TEST (WorkspaceResultExport, ProposedNamesAreCutAndMadeLegal)
{
    const auto longName = juce::String::repeatedString ("v", 150);

    struct NameCase
    {
        std::string name;
        juce::String voice;
        juce::String expected;
    };

    const std::vector<NameCase> cases {
        { "no voice", "", "TEQO processed.wav" },
        { "a plain voice", "Alto", "Alto processed.wav" },
        { "150 characters are cut to 100", longName, longName.substring (0, 100) + " processed.wav" },
        { "characters files may not hold", "Alto/Bass: take", "AltoBass take processed.wav" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (workspaceExportFileName (row.voice), row.expected);
    }
}

class ResultExport : public ::testing::Test
{
protected:
    ResultExport()
    {
        test::signInProcessor (*processor, account.accessToken);
        processor->noteServiceConnection (true);
        service.on ("POST", std::string ("/v1/jobs/") + exportedJobId + "/handoff", test::FakeReply::json (juce::var()));
        service.on ("POST", std::string ("/v1/jobs/") + exportedJobId + "/transfer", test::FakeReply::json (juce::var()));
    }

    juce::File resultHere()
    {
        const auto file = workspaceHistoryResultFile (*processor, account.userId, exportedJobId);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("processed bytes");
        return file;
    }

    test::FakeService service;
    test::ScopedServiceEnvironment environment { service };
    EditorAccount account { true, "token-a", "user-a" };
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    juce::File target = test::temporaryHome().getChildFile ("exports/Alto processed.wav");
};

TEST_F (ResultExport, ExportNeedsTheAccountAndAFileHere)
{
    EXPECT_FALSE (workspaceExportRefusal (*processor, { false, "token-a", "user-a" }, exportedJobId).has_value());
    EXPECT_FALSE (workspaceExportRefusal (*processor, { true, "token-b", "user-a" }, exportedJobId).has_value());
    EXPECT_EQ (workspaceExportRefusal (*processor, account, exportedJobId), juce::String (resultUnavailableNotice));

    resultHere();
    EXPECT_EQ (workspaceExportRefusal (*processor, account, exportedJobId), juce::String());
    EXPECT_EQ (workspaceExportProposal (*processor, exportedJobId).getFileName(), "TEQO processed.wav");
}

TEST_F (ResultExport, TheClosedDialogChecksAgainCopiesAndReports)
{
    ASSERT_TRUE (target.getParentDirectory().createDirectory());

    EXPECT_EQ (finishWorkspaceExport (*processor, account, exportedJobId, target), resultUnavailableNotice) << "the file went meanwhile";
    EXPECT_EQ (finishWorkspaceExport (*processor, { false, "", "" }, exportedJobId, target), "Sign in to export this result.");
    EXPECT_EQ (service.requestCount(), 0u);

    resultHere();
    ASSERT_TRUE (target.replaceWithText ("older export"));
    EXPECT_EQ (finishWorkspaceExport (*processor, account, exportedJobId, target), "Processed audio exported.");
    EXPECT_EQ (target.loadFileAsString(), "processed bytes");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left";

    ASSERT_TRUE (service.waitForRequests (1));
    EXPECT_EQ (service.lastRequest().json()["method"].toString(), "save");
}

TEST_F (ResultExport, ATargetThatCannotBeWrittenGivesTheFolderMessage)
{
    resultHere();
    const auto expected = "Could not save this file. Choose a writable folder and try again.";

    // Tests may run with rights that ignore file modes, so the failures are made by the paths.
    EXPECT_EQ (finishWorkspaceExport (*processor, account, exportedJobId, test::temporaryHome().getChildFile ("missing/x.wav")), expected);

    const auto folderInTheWay = test::temporaryHome().getChildFile ("taken.wav");
    ASSERT_TRUE (folderInTheWay.getChildFile ("inside").createDirectory());
    EXPECT_EQ (finishWorkspaceExport (*processor, account, exportedJobId, folderInTheWay), expected);
    EXPECT_TRUE (folderInTheWay.getChildFile ("inside").isDirectory());
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (ResultExport, DragsStartOnlyInPlugInHostsWithAFileHere)
{
    EXPECT_FALSE (jobResultDragFile (*processor, account, exportedJobId, false).has_value()) << "no file here";

    const auto file = resultHere();
    EXPECT_EQ (jobResultDragFile (*processor, account, exportedJobId, false), file);
    EXPECT_FALSE (jobResultDragFile (*processor, account, exportedJobId, true).has_value()) << "a drag is running";
    EXPECT_FALSE (jobResultDragFile (*processor, { true, "token-b", "user-a" }, exportedJobId, false).has_value());

    auto standalone = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    test::signInProcessor (*standalone, account.accessToken);
    EXPECT_FALSE (jobResultDragFile (*standalone, account, exportedJobId, false).has_value());

    reportJobResultDragStarted (*processor, exportedJobId);
    ASSERT_TRUE (service.waitForRequests (2));
    const auto requests = service.requests();
    EXPECT_EQ (requests[0].json()["method"].toString(), "drag");
    EXPECT_EQ (requests[1].json()["action"].toString(), "drag_started");
}
} // namespace
} // namespace teqo
