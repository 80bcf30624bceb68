#include "commands/JobResultTransfer.h"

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
constexpr auto transferJobId = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
constexpr auto unavailableNotice = "This processed file is unavailable. Load its original to try another pass.";
constexpr auto folderNotice = "Could not save this file. Choose a writable folder and try again.";

class RecordingDesktop final : public JobResultDesktop
{
public:
    struct Launch
    {
        juce::FileChooser* chooser;
        ExportDialog dialog;
        std::function<void (const juce::File&)> chosen;
    };

    struct Drag
    {
        juce::File file;
        juce::Component* source;
        std::function<void()> ended;
    };

    void launchChooser (juce::FileChooser& chooser, const ExportDialog& dialog,
                        std::function<void (const juce::File&)> chosen) override
    {
        launches.push_back ({ &chooser, dialog, std::move (chosen) });
    }

    bool leftButtonDown() const override { return buttonDown; }

    bool startFileDrag (const juce::File& file, juce::Component& source, std::function<void()> ended) override
    {
        drags.push_back ({ file, &source, std::move (ended) });
        return dragStarts;
    }

    std::vector<Launch> launches;
    std::vector<Drag> drags;
    bool buttonDown = true;
    bool dragStarts = true;
};

class FakeJobResultEditor final : public JobResultEditor
{
public:
    AudioPluginAudioProcessor& resultProcessor() override { return *processor; }
    EditorAccount resultAccount() const override { return account; }
    void setNotice (const juce::String& notice) override { notices.add (notice); }
    void refreshAfterExport() override { ++refreshes; }
    juce::Component* presentedWorkspacePage() override { return page; }

    AudioPluginAudioProcessor* processor = nullptr;
    EditorAccount account { true, "token-a", "user-a" };
    juce::StringArray notices;
    int refreshes = 0;
    juce::Component* page = nullptr;
};

class JobResultTransferTest : public ::testing::Test
{
protected:
    JobResultTransferTest()
    {
        for (const auto& owner : { plugIn.get(), standalone.get() })
        {
            test::signInProcessor (*owner, editor.account.accessToken);
            owner->noteServiceConnection (true);
        }

        editor.processor = plugIn.get();
        service.on ("POST", std::string ("/v1/jobs/") + transferJobId + "/handoff", test::FakeReply::json (juce::var()));
        service.on ("POST", std::string ("/v1/jobs/") + transferJobId + "/transfer", test::FakeReply::json (juce::var()));
    }

    // The job's result as a downloaded copy, which both deliverables find.
    juce::File downloadedResult()
    {
        const auto file = workspaceHistoryResultFile (*plugIn, editor.account.userId, transferJobId);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("processed bytes");
        return file;
    }

    // The job's result recorded on its clip, with the voice it was made with.
    void recordedResult (const juce::String& id, const juce::String& voice)
    {
        const auto file = test::temporaryHome().getChildFile ("results/" + id + ".wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("processed bytes"));

        auto* record = new juce::DynamicObject();
        record->setProperty ("id", "clip-" + id);
        record->setProperty ("resultPath", file.getFullPathName());
        record->setProperty ("resultVoice", voice);
        plugIn->workspace.rememberLocalResult (id, juce::var (record));
    }

    // Reports leave one after another in the order queued: the number of requests that arrived
    // before a last handoff report sent now counts every report queued before it.
    std::size_t reportsBefore (const juce::String& sentinelMethod)
    {
        plugIn->reportOutputHandoff (transferJobId, sentinelMethod);
        std::size_t index = 0;

        const auto arrived = test::runMessageLoopUntil ([&] {
            const auto requests = service.requests();

            for (index = 0; index < requests.size(); ++index)
                if (requests[index].json()["method"].toString() == sentinelMethod)
                    return true;

            return false;
        });

        EXPECT_TRUE (arrived);
        return index;
    }

    void chooseInDialog (std::size_t launch, const juce::File& chosen)
    {
        ASSERT_LT (launch, desktop.launches.size());
        desktop.launches[launch].chosen (chosen);
    }

    test::FakeService service;
    test::ScopedServiceEnvironment environment { service };
    std::unique_ptr<AudioPluginAudioProcessor> plugIn = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    std::unique_ptr<AudioPluginAudioProcessor> standalone = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    FakeJobResultEditor editor;
    RecordingDesktop desktop;
    std::unique_ptr<juce::FileChooser> chooserSlot;
    std::unique_ptr<JobResultTransfer> transfer = std::make_unique<JobResultTransfer> (editor, chooserSlot, desktop);
    juce::File target = test::temporaryHome().getChildFile ("exports/Alto processed.wav");
};

//==============================================================================
TEST_F (JobResultTransferTest, ExportOffersTheVoicesFileNameInTheSaveDialog)
{
    const auto longVoice = juce::String::repeatedString ("v", 150);

    struct NameCase
    {
        std::string name;
        juce::String id, voice, offered;
    };

    const std::vector<NameCase> cases {
        { "no voice", "00000000-0000-4000-8000-000000000001", "", "TEQO processed.wav" },
        { "150 characters are cut to 100", "00000000-0000-4000-8000-000000000002", longVoice,
          longVoice.substring (0, 100) + " processed.wav" },
        { "characters files may not hold", "00000000-0000-4000-8000-000000000003", "Alto/Bass: take", "AltoBass take processed.wav" },
    };

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        recordedResult (row.id, row.voice);
        transfer->exportWorkspaceJobResult (row.id);

        ASSERT_FALSE (desktop.launches.empty());
        const auto& launch = desktop.launches.back();
        EXPECT_EQ (launch.dialog.initialFile, documents.getChildFile (row.offered));
        EXPECT_EQ (launch.dialog.title, "Export processed audio");
        EXPECT_EQ (launch.dialog.filter, "*.wav");
        EXPECT_EQ (launch.dialog.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                            | juce::FileBrowserComponent::warnAboutOverwriting);
        EXPECT_TRUE (launch.dialog.native);
        EXPECT_EQ (launch.chooser, chooserSlot.get());
    }

    EXPECT_TRUE (editor.notices.isEmpty());
}

TEST_F (JobResultTransferTest, ExportWithoutTheFileOrTheAccountOpensNoDialog)
{
    transfer->exportWorkspaceJobResult (transferJobId);
    EXPECT_EQ (editor.notices, juce::StringArray (unavailableNotice));

    downloadedResult();
    editor.notices.clear();

    for (const auto& account : { EditorAccount { false, "token-a", "user-a" }, EditorAccount { true, "token-b", "user-a" },
                                 EditorAccount { true, "", "user-a" } })
    {
        editor.account = account;
        transfer->exportWorkspaceJobResult (transferJobId);
    }

    EXPECT_TRUE (desktop.launches.empty());
    EXPECT_EQ (chooserSlot, nullptr);
    EXPECT_TRUE (editor.notices.isEmpty()) << "a command from a stale account is ignored";
}

TEST_F (JobResultTransferTest, ACancelledDialogOrAClosedEditorChangesNothing)
{
    downloadedResult();
    editor.notices.add ("earlier notice");

    transfer->exportWorkspaceJobResult (transferJobId);
    chooseInDialog (0, juce::File());
    EXPECT_EQ (editor.notices, juce::StringArray ("earlier notice"));
    EXPECT_EQ (editor.refreshes, 0);

    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    transfer->exportWorkspaceJobResult (transferJobId);
    transfer.reset();
    chooseInDialog (1, target);
    EXPECT_EQ (editor.notices, juce::StringArray ("earlier notice"));
    EXPECT_FALSE (target.exists());

    EXPECT_EQ (reportsBefore ("drag"), 0u);
}

TEST_F (JobResultTransferTest, TheClosedDialogWritesTheFileAndReportsTheSave)
{
    downloadedResult();
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("older export"));

    transfer->exportWorkspaceJobResult (transferJobId);
    chooseInDialog (0, target);

    EXPECT_EQ (editor.notices, juce::StringArray ("Processed audio exported."));
    EXPECT_EQ (editor.refreshes, 1);
    EXPECT_EQ (target.loadFileAsString(), "processed bytes");
    ASSERT_TRUE (service.waitForRequests (1));
    EXPECT_EQ (service.lastRequest().json()["method"].toString(), "save");
}

TEST_F (JobResultTransferTest, TheAccountAndTheFileAreCheckedAgainWhenTheDialogCloses)
{
    const auto source = downloadedResult();
    ASSERT_TRUE (target.getParentDirectory().createDirectory());

    transfer->exportWorkspaceJobResult (transferJobId);
    editor.account = { false, "", "" };
    chooseInDialog (0, target);
    EXPECT_EQ (editor.notices.joinIntoString ("|"), "Sign in to export this result.");

    editor.account = { true, "token-a", "user-a" };
    transfer->exportWorkspaceJobResult (transferJobId);
    ASSERT_TRUE (source.deleteFile());
    chooseInDialog (1, target);
    EXPECT_EQ (editor.notices[1], unavailableNotice);

    EXPECT_EQ (editor.refreshes, 2) << "every outcome is published";
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (reportsBefore ("drag"), 0u);
}

TEST_F (JobResultTransferTest, ATargetThatCannotBeWrittenKeepsTheOlderFile)
{
    downloadedResult();

    // Tests may run with rights that ignore file modes: /proc takes no new files from anybody.
    const juce::File unwritableExisting ("/proc/version");
    const auto before = unwritableExisting.loadFileAsString();
    ASSERT_TRUE (before.isNotEmpty());

    const std::vector<juce::File> targets { test::temporaryHome().getChildFile ("missing/x.wav"), unwritableExisting };

    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        SCOPED_TRACE (targets[i].getFullPathName());
        transfer->exportWorkspaceJobResult (transferJobId);
        chooseInDialog (i, targets[i]);
        EXPECT_EQ (editor.notices[(int) i], folderNotice);
    }

    EXPECT_EQ (unwritableExisting.loadFileAsString(), before);
    EXPECT_FALSE (targets[0].getParentDirectory().exists());
    EXPECT_EQ (reportsBefore ("drag"), 0u);
}

TEST_F (JobResultTransferTest, ASecondExportReplacesTheOpenDialog)
{
    downloadedResult();

    transfer->exportWorkspaceJobResult (transferJobId);
    auto* first = chooserSlot.get();
    transfer->exportWorkspaceJobResult (transferJobId);

    ASSERT_EQ (desktop.launches.size(), 2u);
    EXPECT_EQ (desktop.launches[0].chooser, first);
    EXPECT_NE (chooserSlot.get(), first) << "the first dialog's chooser was replaced";
    EXPECT_EQ (desktop.launches[1].chooser, chooserSlot.get());
}

//==============================================================================
class JobResultDrag : public JobResultTransferTest
{
protected:
    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();
        page.setBounds (0, 0, 200, 120);
        page.addToDesktop (0);
        page.setVisible (true);
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return page.isShowing(); }));
        editor.page = &page;
    }

    juce::Component page;
};

TEST_F (JobResultDrag, UnmetConditionsStartNoDragAndSendNoReport)
{
    const auto file = downloadedResult();
    juce::Component hiddenPage;

    struct RefusalCase
    {
        std::string name;
        std::function<void()> arrange;
    };

    const std::vector<RefusalCase> cases {
        { "signed out", [&] { editor.account.signedIn = false; } },
        { "another account's token", [&] { editor.account.accessToken = "token-b"; } },
        { "a drag in progress", [&] { transfer->jobResultDragActive = true; } },
        { "the standalone program, downloaded result", [&] { editor.processor = standalone.get(); } },
        { "no file here", [&] { ASSERT_TRUE (file.deleteFile()); } },
        { "no presented page", [&] { editor.page = nullptr; } },
        { "a page not on screen", [&] { editor.page = &hiddenPage; } },
        { "the button already released", [&] { desktop.buttonDown = false; } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto active = transfer->jobResultDragActive;
        row.arrange();
        transfer->dragWorkspaceJobResult (transferJobId);

        EXPECT_TRUE (desktop.drags.empty());
        EXPECT_EQ (transfer->jobResultDragActive, row.name == "a drag in progress");

        editor.account = { true, "token-a", "user-a" };
        editor.processor = plugIn.get();
        editor.page = &page;
        desktop.buttonDown = true;
        transfer->jobResultDragActive = active;
        file.replaceWithText ("processed bytes");
    }

    EXPECT_EQ (reportsBefore ("save"), 0u);
}

TEST_F (JobResultDrag, AStartedDragHoldsTheFlagUntilItsEndAndIsReported)
{
    const auto file = downloadedResult();

    transfer->dragWorkspaceJobResult (transferJobId);
    ASSERT_EQ (desktop.drags.size(), 1u);
    EXPECT_EQ (desktop.drags[0].file, file);
    EXPECT_EQ (desktop.drags[0].source, &page);
    EXPECT_TRUE (transfer->jobResultDragActive);

    transfer->dragWorkspaceJobResult (transferJobId);
    EXPECT_EQ (desktop.drags.size(), 1u) << "no second drag while one runs";

    desktop.drags[0].ended();
    EXPECT_FALSE (transfer->jobResultDragActive);

    ASSERT_TRUE (service.waitForRequests (2));
    const auto requests = service.requests();
    EXPECT_EQ (requests[0].json()["method"].toString(), "drag");
    EXPECT_EQ (requests[1].json()["action"].toString(), "drag_started");
    EXPECT_FALSE (requests[1].json()["automatic"]);

    // The end handler of a drag whose editor closed finds nothing to clear.
    transfer->dragWorkspaceJobResult (transferJobId);
    ASSERT_EQ (desktop.drags.size(), 2u);
    transfer.reset();
    desktop.drags[1].ended();
}

TEST_F (JobResultDrag, ARefusedStartLeavesNoFlagSoTheNextCommandCanStartOne)
{
    downloadedResult();
    desktop.dragStarts = false;

    transfer->dragWorkspaceJobResult (transferJobId);
    EXPECT_EQ (desktop.drags.size(), 1u);
    EXPECT_FALSE (transfer->jobResultDragActive);

    desktop.dragStarts = true;
    transfer->dragWorkspaceJobResult (transferJobId);
    EXPECT_EQ (desktop.drags.size(), 2u);
    EXPECT_TRUE (transfer->jobResultDragActive);

    // A late end call of the refused drag leaves the running drag's flag alone.
    desktop.drags[0].ended();
    EXPECT_TRUE (transfer->jobResultDragActive);

    EXPECT_EQ (reportsBefore ("save"), 2u) << "only the started drag was reported";
}
} // namespace
} // namespace teqo
