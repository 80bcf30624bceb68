// Every file the program writes, written on a full disk: a child process runs the write with its
// files limited in size (as a full disk or a quota would stop them), and this process looks at
// what the disk holds afterwards.
#include "cloud/WorkspaceHistoryDownloads.h"
#include "platform/UpdateClient.h"
#include "processor/PluginProcessor.h"
#include "processor/jobs/ResultPlacement.h"
#include "processor/results/WorkspaceResultExport.h"
#include "processor/timeline/TimelineExportJob.h"
#include "standalone/SharedSettingsFile.h"
#include "web/ReferencePreparation.h"

#include "tests/processor/ProcessorTestAccount.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/ChildTestProcess.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace teqo
{
namespace
{
constexpr auto caseVariable = "TEQO_TEST_FULL_DISK_CASE";
constexpr auto homeVariable = "TEQO_TEST_FULL_DISK_HOME";
constexpr auto fullDiskJobId = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
// Far less than any of the files below.
constexpr std::uint64_t diskRoom = 16384;

juce::File documents (const juce::File& home)
{
    return home.getChildFile ("Documents/Teqo");
}

juce::File downloadTarget (const juce::File& home)
{
    return WorkspaceHistoryDownloads::file (documents (home).getChildFile ("Cloud clips"), "user-a", fullDiskJobId);
}

juce::File exportTarget (const juce::File& home)
{
    return home.getChildFile ("Exports/Alto processed.wav");
}

juce::File settingsFileOf (const juce::File& home)
{
    return home.getChildFile ("Settings/getTEQO.settings");
}

juce::PropertiesFile::Options settingsOptions (const juce::File& home)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "getTEQO";
    options.filenameSuffix = ".settings";
    options.folderName = settingsFileOf (home).getParentDirectory().getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}

juce::MemoryBlock oneSecondResultWav()
{
    return test::encodeAudio ("wav", test::testSignal (2, 48000), 48000.0, 16);
}

// The write of one kind of file. The parent leaves files that must come through unchanged in
// `folder`; the child does everything up to the write, limits its files, writes and says what
// the program reported.
struct FullDiskCase
{
    const char* name;
    std::function<juce::File (const juce::File& home)> folder;
    std::map<juce::String, juce::String> olderFiles; // name in the folder -> content
    std::function<juce::String (const juce::File& home)> write;
    juce::String expectedReport;
};

void PrintTo (const FullDiskCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<FullDiskCase>& fullDiskCases()
{
    static const std::vector<FullDiskCase> cases {
        { "take",
          [] (const juce::File& home) { return documents (home).getChildFile ("User Recordings"); },
          { { "Teqo_2026_01_01_10_00_00_recording.wav", "an older take" } },
          [] (const juce::File&)
          {
              auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
              processor->prepareToPlay (48000.0, 512);
              processor->recordBufferLen = 240000;
              test::limitFileSizes (diskRoom);
              return "path: " + processor->doDumpBuffer (false);
          },
          "path: " },
        { "placed result",
          [] (const juce::File& home) { return documents (home).getChildFile ("Processed"); },
          { { "Teqo_2026_01_01_10_00_00_Alto.wav", "an older result" } },
          [] (const juce::File&)
          {
              auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
              processor->prepareToPlay (48000.0, 512);
              processor->processedBuffer.setSize (2, 240000);
              processor->processedBuffer.clear();
              test::limitFileSizes (diskRoom);
              return "path: " + processor->doDumpBuffer (true);
          },
          "path: " },
        { "result of a closed processor",
          [] (const juce::File& home) { return documents (home).getChildFile ("Processed"); },
          { { "Teqo_Processed_Recovered_2026-01-01_10-00-00.wav", "an older result" } },
          [] (const juce::File& home)
          {
              const auto body = oneSecondResultWav();
              test::limitFileSizes (diskRoom);
              return "path: " + keepResultOfClosedProcessor (body, documents (home), juce::Time (2026, 0, 1, 10, 0, 0)).getFullPathName();
          },
          "path: " },
        { "download",
          [] (const juce::File& home) { return downloadTarget (home).getParentDirectory(); },
          { { "TEQO 0f8fad5b-d9cb-469f-a165-70867728950e.wav", "another job's result" } },
          [] (const juce::File& home)
          {
              WorkspaceHistoryDownloads::Work work;
              work.cancelled = std::make_shared<std::atomic<bool>> (false);
              work.token = "token-a";
              work.target = downloadTarget (home);
              work.jobId = fullDiskJobId;
              work.http = [] (const juce::URL& url, const juce::String&, const juce::String&, int)
              {
                  JobHttpReply reply;
                  reply.status = 200;

                  if (url.toString (false).endsWith ("/result"))
                  {
                      reply.body = oneSecondResultWav();
                      return reply;
                  }

                  const auto text = R"({"job": {"id": ")" + juce::String (fullDiskJobId) + R"(", "state": "succeeded",
                                        "recovery": {"enabled": true}, "result_expires_at": "2100-01-01T00:00:00Z"}})";
                  reply.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
                  return reply;
              };

              test::limitFileSizes (diskRoom);
              const auto outcome = WorkspaceHistoryDownloads::download (work);

              if (! outcome.has_value())
                  return juce::String ("no outcome");

              return juce::String (outcome->status) + " " + outcome->message + (outcome->saved ? " (saved)" : " (not saved)");
          },
          "422 Could not save a valid WAV. Check your disk space and try again. (not saved)" },
        { "export",
          [] (const juce::File& home) { return exportTarget (home).getParentDirectory(); },
          { { "Alto processed.wav", "an older export" } },
          [] (const juce::File& home)
          {
              test::FakeService service;
              const test::ScopedServiceEnvironment environment (service);
              const EditorAccount account { true, "token-a", "user-a" };
              auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
              test::signInProcessor (*processor, account.accessToken);
              processor->noteServiceConnection (true);

              const auto source = workspaceHistoryResultFile (*processor, account.userId, fullDiskJobId);
              source.getParentDirectory().createDirectory();
              const auto bytes = oneSecondResultWav();
              source.replaceWithData (bytes.getData(), bytes.getSize());

              test::limitFileSizes (diskRoom);
              const auto notice = finishWorkspaceExport (*processor, account, fullDiskJobId, exportTarget (home));
              processor.reset();
              return notice + ", reports sent: " + juce::String ((int) service.requestCount());
          },
          "Could not save this file. Choose a writable folder and try again., reports sent: 0" },
        { "timeline export",
          [] (const juce::File& home) { return home.getChildFile ("Timeline exports"); },
          { { "TEQO timeline.wav", "an older timeline" } },
          [] (const juce::File& home)
          {
              auto processor = test::timelineOwner (juce::AudioProcessor::wrapperType_Standalone, 48000.0);
              test::recordTake (*processor, 0.0, 2.0, 0.1f);

              test::limitFileSizes (diskRoom);
              const auto target = home.getChildFile ("Timeline exports").getChildFile ("TEQO timeline.wav");
              const auto refused = processor->beginStandaloneTimelineExport (target, {});

              if (refused.isNotEmpty())
                  return refused;

              test::runMessageLoopUntil ([&processor] { return processor->timelineExportJob->isFinished(); }, 20000);
              return processor->timelineExportJob->message();
          },
          "Could not save this file. Choose a writable folder and try again." },
        { "staged reference",
          [] (const juce::File& home) { return home.getChildFile ("tmp"); },
          {},
          [] (const juce::File&)
          {
              const auto source = test::encodeAudio ("wav", test::testSignal (1, 441000), 44100.0, 16);
              juce::MemoryBlock prepared;
              test::limitFileSizes (diskRoom);
              return prepareReferenceFile (source, "reference.wav", false, [] { return true; }, prepared).getErrorMessage();
          },
          "Could not read this reference. Choose the file again." },
        { "standalone settings",
          [] (const juce::File& home) { return settingsFileOf (home).getParentDirectory(); },
          { { "getTEQO.settings", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"10\"/>\n</PROPERTIES>\n" } },
          [] (const juce::File& home)
          {
              SharedSettingsFile settings (settingsOptions (home));
              settings.setValue ("standaloneRecentSessions", juce::String::repeatedString ("/a/session.teqosession;", 2000));
              test::limitFileSizes (64);
              return juce::String ("saved: ") + (settings.save() ? "yes" : "no");
          },
          "saved: no" },
        { "update preference",
          [] (const juce::File& home) { return home.getChildFile ("Updates"); },
          { { "preferences.json", "{\"automaticDownloads\": true}" } },
          [] (const juce::File& home)
          {
              test::limitFileSizes (4);
              return juce::String ("written: ") + (updates::writeAutomaticDownloads (home.getChildFile ("Updates"), false) ? "yes" : "no");
          },
          "written: no" },
    };

    return cases;
}

class FullDiskWrites : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P (FullDiskWrites, LeaveTheOldFilesAndNoTemporaryFileAndSaySo)
{
    const auto& c = GetParam();
    const auto home = test::temporaryHome().getChildFile ("disk");
    const auto folder = c.folder (home);
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const auto& [name, content] : c.olderFiles)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (content, false, false, "\n"));

    const auto run = test::runChildTest ("FullDiskWrites.DISABLED_WriteInAChild",
                                         { { caseVariable, c.name }, { homeVariable, home.getFullPathName() } });

    ASSERT_TRUE (run.ended);
    ASSERT_TRUE (run.completed) << run.reports.joinIntoString (" | ");
    ASSERT_EQ (run.reports.size(), 1);
    EXPECT_EQ (run.reports[0], c.expectedReport);

    // The older files as they were, and nothing else: no part of the new file, no temporary
    // file (those are hidden, so hidden files count).
    juce::StringArray left, expected;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        left.add (file.getFileName());

    for (const auto& [name, content] : c.olderFiles)
    {
        expected.add (name);
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), content) << name;
    }

    left.sort (false);
    expected.sort (false);
    EXPECT_EQ (left.joinIntoString (", "), expected.joinIntoString (", "));
}

INSTANTIATE_TEST_SUITE_P (EveryWriter, FullDiskWrites, ::testing::ValuesIn (fullDiskCases()),
                          [] (const auto& row)
                          {
                              return juce::String (row.param.name).replaceCharacter (' ', '_').toStdString();
                          });

// The child's side: run only by the test above.
TEST (FullDiskWrites, DISABLED_WriteInAChild)
{
    const auto* name = std::getenv (caseVariable);
    const auto* homePath = std::getenv (homeVariable);
    ASSERT_NE (name, nullptr);
    ASSERT_NE (homePath, nullptr);

    // The parent's folders stand in for the user's.
    const juce::File home (homePath);
    ::setenv ("HOME", homePath, 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TMPDIR", home.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    home.getChildFile ("tmp").createDirectory();

    for (const auto& c : fullDiskCases())
    {
        if (juce::String (c.name) == name)
        {
            test::reportToParent (c.write (home));
            test::completeChildTest();
            return;
        }
    }

    FAIL() << "no case " << name;
}
} // namespace
} // namespace teqo
