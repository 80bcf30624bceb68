#include "processor/results/ProcessedFileRecovery.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::jsonLine;

using Wrapper = juce::AudioProcessor::WrapperType;

constexpr auto processedJobId = "3f2a9c1e-7b4d-4e8f-9a6b-1c2d3e4f5a6b";
constexpr auto processedClipId = "0f8fad5bd9cb469fa16570867728950e";

// A valid record of every required key, with `changes` (JSON object text) laid over it.
juce::var recordWith (const juce::String& changes)
{
    auto record = juce::JSON::parse (R"({"jobId": ")" + juce::String (processedJobId) + R"(", "clipId": ")" + processedClipId
                                     + R"(", "account": "singer@example.com", "sourcePath": "/music/take.wav",
                                         "resultPath": "/music/result.wav", "sourceHash": "", "sourceRevision": "ab",
                                         "settingsRevision": "cd"})");

    const auto overlay = juce::JSON::parse (changes);

    if (overlay.isObject())
        for (const auto& property : overlay.getDynamicObject()->getProperties())
            record.getDynamicObject()->setProperty (property.name, property.value);

    return record;
}

TEST (SavedResultRecovery, RejectsRecordsThatNameNothingRecoverable)
{
    const std::pair<const char*, juce::String> cases[] {
        { "job id without hyphens", R"({"jobId": "3f2a9c1e7b4d4e8f9a6b1c2d3e4f5a6b"})" },
        { "job id with a non-hex digit", R"({"jobId": "3f2a9c1e-7b4d-4e8f-9a6b-1c2d3e4f5a6g"})" },
        { "job id with a hyphen moved", R"({"jobId": "3f2a9c1e7-b4d-4e8f-9a6b-1c2d3e4f5a6b"})" },
        { "all-zero clip id", R"({"clipId": "00000000000000000000000000000000"})" },
        { "empty clip id", R"({"clipId": ""})" },
        { "empty account", R"({"account": ""})" },
        { "empty result path", R"({"resultPath": ""})" },
        { "source path of 4097 characters", R"({"sourcePath": ")" + juce::String::repeatedString ("a", 4097) + "\"}" },
        { "job clip id of 129 characters", R"({"jobClipId": ")" + juce::String::repeatedString ("a", 129) + "\"}" },
        { "all-zero job clip id", R"({"jobClipId": "00000000-0000-0000-0000-000000000000"})" },
        { "render start alone", R"({"araRenderStart": 0})" },
        { "render duration of 0", R"({"araRenderStart": 1, "araRenderDuration": 0})" },
        { "negative render start", R"({"araRenderStart": -1, "araRenderDuration": 2})" },
        { "render start as text", R"({"araRenderStart": "1", "araRenderDuration": 2})" },
        { "render range beyond a double", R"({"araRenderStart": 1.7e308, "araRenderDuration": 1.7e308})" },
    };

    for (const auto& [name, changes] : cases)
        EXPECT_TRUE (savedResultRecovery (recordWith (changes)).isVoid()) << name;

    for (const auto& notARecord : { juce::var(), juce::var ("text"), juce::JSON::parse ("[1]") })
        EXPECT_TRUE (savedResultRecovery (notARecord).isVoid());
}

TEST (SavedResultRecovery, KeepsTheKnownKeysInTheirOrderAsTexts)
{
    struct Case
    {
        const char* name;
        juce::String changes;
        juce::String tail;  // what follows the last required key
    };

    const Case cases[] {
        { "render pair, channel count and job clip", R"({"renderOutputChannels": 2, "araRenderDuration": 2.5, "araRenderStart": 0,
             "jobClipId": "0f8fad5b-d9cb-469f-a165-70867728950e", "note": "dropped"})",
          R"(, "jobClipId": "0f8fad5b-d9cb-469f-a165-70867728950e", "araRenderStart": 0, "araRenderDuration": 2.5, "renderOutputChannels": 2})" },
        { "channel count 2.0 is dropped", R"({"renderOutputChannels": 2.0})", "}" },
        { "channel count 3 is dropped", R"({"renderOutputChannels": 3})", "}" },
        { "channel count as text is dropped", R"({"renderOutputChannels": "1"})", "}" },
    };

    for (const auto& testCase : cases)
    {
        const auto normalised = jsonLine (savedResultRecovery (recordWith (testCase.changes)));
        EXPECT_EQ (normalised.fromFirstOccurrenceOf (R"("settingsRevision": ")", false, false).fromFirstOccurrenceOf ("\"", false, false),
                   testCase.tail) << testCase.name;
    }

    // Missing values become empty texts and numbers become texts.
    const auto texts = savedResultRecovery (recordWith (R"({"sourceHash": null, "sourcePath": 12})"));
    EXPECT_EQ (jsonLine (texts), R"({"jobId": ")" + juce::String (processedJobId) + R"(", "clipId": ")" + processedClipId
                                    + R"(", "account": "singer@example.com", "sourcePath": "12", "resultPath": "/music/result.wav",)"
                                      R"( "sourceHash": "", "sourceRevision": "ab", "settingsRevision": "cd"})");

    const auto longest = recordWith (R"({"sourcePath": ")" + juce::String::repeatedString ("a", 4096) + "\"}");
    EXPECT_EQ (savedResultRecovery (longest)["sourcePath"].toString().length(), 4096);
}

//==============================================================================
// The processor's record, built from its own job records and files.
class ProcessorRecoveryRecord : public ::testing::Test
{
protected:
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (Wrapper::wrapperType_VST3, false);
    ProcessedFileRecovery* recovery = nullptr;
    juce::String clip;

    void SetUp() override
    {
        recovery = dynamic_cast<ProcessedFileRecovery*> (processor->resultRecoveryRecords.get());
        ASSERT_NE (recovery, nullptr);
        processor->setAccountAccess ("singer@example.com", "tok");
        clip = processor->workspace.getClipId();
        processor->userRecordingFilePath = "/music/take.wav";
        processor->processedRecordingFilePath = "/music/result-1.wav";
        processor->recordBufferLen = 96000;
    }

    void rememberJob (const juce::String& id, const juce::String& state, const juce::String& jobClip)
    {
        processor->workspace.remember (juce::JSON::parse (R"({"id": ")" + id + R"(", "state": ")" + state
                                                          + R"(", "client_context": {"clip_id": ")" + jobClip
                                                          + R"(", "source_revision": "src", "settings_revision": "set"}})"));
    }
};

TEST_F (ProcessorRecoveryRecord, RecordsASucceededJobOfThisClip)
{
    rememberJob (processedJobId, "succeeded", clip);
    recovery->rememberProcessedFile (processedJobId);

    EXPECT_EQ (jsonLine (recovery->record()),
               R"({"jobId": ")" + juce::String (processedJobId) + R"(", "clipId": ")" + clip
                   + R"(", "account": "singer@example.com", "sourcePath": "/music/take.wav", "resultPath": "/music/result-1.wav",)"
                     R"( "sourceHash": "", "sourceRevision": "src", "settingsRevision": "set", "renderOutputChannels": 2})");

    recovery->setSourceHash ("beef");
    EXPECT_EQ (recovery->record()["sourceHash"].toString(), "beef");

    // The saved job's account comes before the signed-in one, for a new file.
    processor->savedCloudJob.account = "owner@example.com";
    processor->processedRecordingFilePath = "/music/result-2.wav";
    recovery->rememberProcessedFile (processedJobId);
    EXPECT_EQ (recovery->record()["account"].toString(), "owner@example.com");
}

TEST_F (ProcessorRecoveryRecord, LeavesTheRecordAloneForJobsItCannotRecord)
{
    const auto otherJob = juce::String ("9f2a9c1e-7b4d-4e8f-9a6b-1c2d3e4f5a6b");
    rememberJob (processedJobId, "succeeded", clip);
    recovery->rememberProcessedFile (processedJobId);
    ASSERT_TRUE (recovery->record().isObject());
    const auto kept = jsonLine (recovery->record());

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
    };

    const Case cases[] {
        { "job running", [&] { rememberJob (otherJob, "running", clip); } },
        { "job of another clip", [&] { rememberJob (otherJob, "succeeded", "1f8fad5bd9cb469fa16570867728950e"); } },
        { "job only in the server history", [&]
          {
              const std::scoped_lock lock (processor->workspace.lock);
              processor->workspace.serverHistory.add (juce::JSON::parse (R"({"id": ")" + otherJob + R"(", "state": "succeeded", "client_context": {"clip_id": ")" + clip + "\"}}"));
          } },
        { "same file as the recorded job", [&] { rememberJob (otherJob, "succeeded", clip); processor->processedRecordingFilePath = "/music/result-1.wav"; } },
        { "no processed file", [&] { rememberJob (otherJob, "succeeded", clip); processor->processedRecordingFilePath.clear(); } },
    };

    for (const auto& testCase : cases)
    {
        processor->processedRecordingFilePath = "/music/result-3.wav";
        testCase.arrange();
        recovery->rememberProcessedFile (otherJob);
        EXPECT_EQ (jsonLine (recovery->record()), kept) << testCase.name;
    }

    // Not a service id at all.
    recovery->rememberProcessedFile ("1234");
    EXPECT_EQ (jsonLine (recovery->record()), kept);
}

TEST_F (ProcessorRecoveryRecord, AJobOfNoKnownAccountClearsTheRecord)
{
    rememberJob (processedJobId, "succeeded", clip);
    recovery->rememberProcessedFile (processedJobId);
    ASSERT_TRUE (recovery->record().isObject());

    processor->setAccountAccess ({}, {});
    processor->processedRecordingFilePath = "/music/result-2.wav";
    recovery->rememberProcessedFile (processedJobId);
    EXPECT_TRUE (recovery->record().isVoid());
}

TEST_F (ProcessorRecoveryRecord, AHostClipRecordsItsRenderRange)
{
    auto worker = test::makeProcessor (Wrapper::wrapperType_Undefined, true);
    auto* workerRecovery = dynamic_cast<ProcessedFileRecovery*> (worker->resultRecoveryRecords.get());
    ASSERT_NE (workerRecovery, nullptr);
    worker->setAccountAccess ("singer@example.com", "tok");
    worker->processedRecordingFilePath = "/music/result-1.wav";
    worker->recordBufferLen = 96000;
    worker->clipPositionSampleRate = 48000.0;
    worker->araSourceStart = 1.5;
    const auto workerClip = worker->workspace.getClipId();
    worker->workspace.remember (juce::JSON::parse (R"({"id": ")" + juce::String (processedJobId)
                                                   + R"(", "state": "succeeded", "client_context": {"clip_id": ")" + workerClip + "\"}}"));

    workerRecovery->rememberProcessedFile (processedJobId);
    const auto record = workerRecovery->record();
    EXPECT_EQ (record["jobClipId"].toString(), workerClip);
    EXPECT_EQ ((double) record["araRenderStart"], 1.5);
    EXPECT_EQ ((double) record["araRenderDuration"], 2.0);
}
} // namespace
} // namespace teqo
