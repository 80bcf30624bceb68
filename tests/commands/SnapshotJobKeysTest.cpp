#include "commands/WorkspaceSnapshot.h"

#include "processor/results/WorkspaceHistory.h"
#include "tests/commands/SnapshotTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace teqo
{
namespace
{
using test::FakeSnapshotEditor;

constexpr const char* snapshotJobId = "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
constexpr const char* foreignClipId = "a8098c1a-f86e-11da-bd1a-00112444be1e";

// A succeeded, recoverable job of the processor's current clip, changed by `changes`.
juce::var jobOf (AudioPluginAudioProcessor& processor, const juce::String& changes = "{}")
{
    auto record = test::jsonValue (R"({"id": ")" + juce::String (snapshotJobId) + R"(", "clipId": ")" + processor.workspace.getClipId()
                                   + R"(", "state": "succeeded", "preview": false, "created_at": "2026-01-02T10:00:00Z",
                                     "result_expires_at": "2999-01-01T00:00:00Z", "recovery": {"enabled": true}})");

    const auto changed = test::jsonValue (changes);
    for (const auto& property : changed.getDynamicObject()->getProperties())
        record.getDynamicObject()->setProperty (property.name, property.value);

    return record;
}

juce::File existingFile (const juce::String& name)
{
    auto file = test::temporaryHome().getChildFile (name);
    EXPECT_TRUE (file.replaceWithText ("RIFF"));
    return file;
}

// One job in the workspace of a signed-in processor, annotated by a snapshot.
class SnapshotJobs : public ::testing::Test
{
protected:
    SnapshotJobs() { editor.signIn ("token-a", "user-1"); }

    juce::var job (const juce::String& changes = "{}") { return jobOf (*processor, changes); }

    juce::var annotate (const juce::var& record)
    {
        {
            const std::scoped_lock hold (processor->workspace.lock);
            processor->workspace.jobs.clear();
        }
        processor->workspace.remember (record);
        return editor.snapshot()["workspace"]["jobs"][0];
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    FakeSnapshotEditor editor { *processor };
};

// Whether a job belongs to the selected clip, and whether its source is at hand.
TEST (SnapshotJobSources, KnowWhetherTheyBelongToTheClipAndWhetherTheirSourceIsAtHand)
{
    const auto ofOtherClip = R"({"clipId": ")" + juce::String (foreignClipId) + R"("})";
    const auto inheritJob = [] (AudioPluginAudioProcessor& processor)
    {
        const std::scoped_lock hold (processor.workspace.lock);
        processor.workspace.inheritedHistoryJobs = test::jsonValue (R"([")" + juce::String (snapshotJobId) + R"("])");
    };

    struct Row
    {
        const char* name;
        std::function<juce::var (AudioPluginAudioProcessor&)> arrange;
        bool matches;
        bool inherited;
        bool source;
    };

    const std::vector<Row> cases {
        { "own clip, file gone, source in memory", [] (auto& processor)
          {
              processor.userRecordingFilePath = test::temporaryHome().getChildFile ("gone.wav").getFullPathName();
              processor.recordBufferLen = 4410;
              return jobOf (processor);
          },
          true, false, true },
        { "own clip, no source", [] (auto& processor) { return jobOf (processor); }, true, false, false },
        { "another clip whose file exists", [&] (auto& processor)
          {
              processor.workspace.rememberLocalClip (test::jsonValue (R"({"id": ")" + juce::String (foreignClipId)
                                                                    + R"(", "sourcePath": ")" + existingFile ("other.wav").getFullPathName() + R"("})"));
              return jobOf (processor, ofOtherClip);
          },
          false, false, true },
        { "another clip, file gone", [&] (auto& processor) { return jobOf (processor, ofOtherClip); }, false, false, false },
        { "inherited from another clip", [&] (auto& processor)
          {
              inheritJob (processor);
              processor.recordBufferLen = 4410;
              return jobOf (processor, ofOtherClip);
          },
          true, true, false },
        { "inherited, bound to ARA with the source in memory", [&] (auto& processor)
          {
              static test::SimulatedDocumentController document;
              inheritJob (processor);
              processor.recordBufferLen = 4410;
              processor.bindToARA (document);
              return jobOf (processor, ofOtherClip);
          },
          true, true, true },
    };

    for (const auto& row : cases)
    {
        auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
        FakeSnapshotEditor editor (*processor);
        editor.signIn ("token-a", "user-1");
        processor->workspace.remember (row.arrange (*processor));
        const auto annotated = editor.snapshot()["workspace"]["jobs"][0];

        EXPECT_EQ ((bool) annotated["matchesSelectedClip"], row.matches) << row.name;
        EXPECT_EQ ((bool) annotated["inherited"], row.inherited) << row.name;
        EXPECT_EQ ((bool) annotated["sourceAvailable"], row.source) << row.name;
        test::temporaryHome().getChildFile ("other.wav").deleteFile();
    }
}

// Whether the processed file is on this computer, and whether the service can send it again.
TEST_F (SnapshotJobs, KnowWhereTheirResultIsAndWhetherItCanBeFetchedAgain)
{
    const auto now = juce::Time::currentTimeMillis();
    auto& downloads = processor->historyDownloads;

    struct Row
    {
        const char* name;
        std::function<juce::var()> arrange;
        bool resultAvailable;
        bool hasCloudResult;
        bool available;
        bool canDownload;
        const char* message;
    };

    const std::vector<Row> cases {
        { "online, nothing local", [&] { return job(); }, false, true, true, true, "" },
        { "its local result file exists", [&]
          {
              processor->workspace.rememberLocalResult (snapshotJobId, test::jsonValue (R"({"resultPath": ")"
                                                                            + existingFile ("result.wav").getFullPathName() + R"("})"));
              return job();
          },
          true, true, true, true, "" },
        { "downloaded earlier by this user", [&]
          {
              const auto file = WorkspaceHistoryDownloads::file (workspaceHistoryDownloadRoot(), "user-1", snapshotJobId);
              EXPECT_TRUE (file.getParentDirectory().createDirectory());
              EXPECT_TRUE (file.replaceWithText ("RIFF"));
              return job();
          },
          true, true, true, true, "" },
        { "the last download answered 404", [&]
          {
              downloads.entries[snapshotJobId].status = 404;
              downloads.entries[snapshotJobId].message = "This processed file is no longer available.";
              return job();
          },
          false, true, false, false, "This processed file is no longer available." },
        { "a download runs", [&] { downloads.entries[snapshotJobId].busy = true; return job(); }, false, true, true, false, "" },
        { "the service asked to wait", [&] { downloads.entries[snapshotJobId].retryAt = now + 60000; return job(); }, false, true, true, false, "" },
        { "the service is unreachable", [&] { editor.setOnline (false); return job(); }, false, true, true, false, "" },
        { "recovery off", [&] { return job (R"({"recovery": {"enabled": false}})"); }, false, true, false, false, "" },
        { "a preview", [&] { return job (R"({"preview": true})"); }, false, false, false, false, "" },
        { "an id that is no UUID", [&] { return job (R"({"id": "job-7"})"); }, false, false, false, false, "" },
    };

    for (const auto& row : cases)
    {
        downloads.entries.clear();
        editor.setOnline (true);
        const auto annotated = annotate (row.arrange());
        const auto cloud = annotated["cloudResult"];

        EXPECT_EQ ((bool) annotated["resultAvailable"], row.resultAvailable) << row.name;
        EXPECT_EQ (cloud.isObject(), row.hasCloudResult) << row.name;

        if (row.hasCloudResult)
        {
            EXPECT_EQ ((bool) cloud["available"], row.available) << row.name;
            EXPECT_EQ ((bool) cloud["canDownload"], row.canDownload) << row.name;
            EXPECT_EQ (cloud["message"].toString(), row.message) << row.name;
            EXPECT_EQ (cloud["expiresAt"].toString(), "2999-01-01T00:00:00Z") << row.name;
        }

        test::temporaryHome().getChildFile ("result.wav").deleteFile();
        WorkspaceHistoryDownloads::file (workspaceHistoryDownloadRoot(), "user-1", snapshotJobId).deleteFile();
    }
}

// The source's name and length as the page lists them.
TEST_F (SnapshotJobs, NameTheirSourceByItsLastPathComponentAndGiveItsLength)
{
    const auto longName = juce::String::repeatedString ("n", 300);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    processor->workspace.rememberLocalClip (test::jsonValue (R"({"id": ")" + juce::String (foreignClipId)
                                                           + R"(", "name": "Verse", "duration": 12.0, "sourcePath": "/takes/lead.wav"})"));

    struct Row
    {
        const char* name;
        juce::var clipName;
        juce::var clipDuration;
        juce::String clip;        // empty: the current clip
        juce::var sourceName;     // void: absent
        juce::var sourceDuration; // void: absent
    };

    const std::vector<Row> cases {
        { "a Windows path", "C:\\a\\b\\take.wav", 4.5, {}, "take.wav", 4.5 },
        { "a name of 300 characters", longName, 1.0, {}, longName.substring (0, 256), 1.0 },
        { "no client context: the clip's name and length", {}, {}, foreignClipId, "Verse", 12.0 },
        { "a length of 0", "take", 0.0, {}, "take", {} },
        { "a negative length", "take", -2.0, {}, "take", {} },
        { "a length that is not a number", "take", nan, {}, "take", {} },
        { "an infinite length", "take", infinity, {}, "take", {} },
        { "a clip nobody knows", {}, {}, "d9428888-122b-11e1-b85c-61cd3cbb3210", {}, {} },
    };

    for (const auto& row : cases)
    {
        auto record = job (row.clip.isEmpty() ? juce::String ("{}") : R"({"clipId": ")" + row.clip + R"("})");

        if (! row.clipName.isVoid() || ! row.clipDuration.isVoid())
        {
            auto context = juce::var (new juce::DynamicObject());
            if (! row.clipName.isVoid())
                context.getDynamicObject()->setProperty ("clip_name", row.clipName);
            if (! row.clipDuration.isVoid())
                context.getDynamicObject()->setProperty ("clip_duration", row.clipDuration);
            record.getDynamicObject()->setProperty ("client_context", context);
        }

        const auto annotated = annotate (record);
        EXPECT_EQ (annotated.hasProperty ("sourceName"), ! row.sourceName.isVoid()) << row.name;
        EXPECT_EQ (annotated["sourceName"].toString(), row.sourceName.toString()) << row.name;
        EXPECT_EQ (annotated.hasProperty ("sourceDuration"), ! row.sourceDuration.isVoid()) << row.name;
        EXPECT_EQ ((double) annotated["sourceDuration"], (double) row.sourceDuration) << row.name;
    }
}

// The stored keys come first, then the page's, in their order.
TEST_F (SnapshotJobs, AddThePagesKeysAfterTheStoredOnes)
{
    const auto annotated = annotate (job (R"({"client_context": {"clip_name": "take", "clip_duration": 2.0}})"));
    juce::StringArray names;
    for (const auto& property : annotated.getDynamicObject()->getProperties())
        names.add (property.name.toString());

    const auto added = names.joinIntoString (",").fromFirstOccurrenceOf ("client_context,", false, false);
    EXPECT_EQ (added, "matchesSelectedClip,inherited,sourceAvailable,resultAvailable,cloudResult,sourceName,sourceDuration");
    EXPECT_EQ (juce::JSON::toString (editor.snapshot()["jobHistory"], true), R"({"busy": false, "loaded": false, "nextCursor": "", "message": ""})");
}
} // namespace
} // namespace teqo
