#include "ara/AraTimelineViewShare.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::propertyNamesOf;

using Wrapper = juce::AudioProcessor::WrapperType;

// Records what the processor asks of the recovery feature and answers with a scripted record.
struct RecordingRecovery final : ResultRecoveryRecords
{
    juce::var stored;
    juce::StringArray remembered;
    std::function<void (const juce::String&)> onRemember;

    juce::var record() const override { return stored; }

    void rememberProcessedFile (const juce::String& jobId) override
    {
        remembered.add (jobId);
        if (onRemember)
            onRemember (jobId);
    }

    void setRecord (const juce::var& value) override { stored = value; }
    void setSourceHash (const juce::String&) override {}
};

struct RecordingViewShare final : AraTimelineViewShare
{
    bool shares = true;
    juce::Array<juce::var> shared;

    bool sharesTimelineView() const override { return shares; }
    void setSharedTimelineView (const juce::var& view) override { shared.add (view); }
};

juce::var recoveryRecord (const juce::String& jobId, const juce::String& clipId, const juce::String& resultPath)
{
    auto record = juce::DynamicObject::Ptr (new juce::DynamicObject());
    record->setProperty ("jobId", jobId);
    record->setProperty ("clipId", clipId);
    record->setProperty ("resultPath", resultPath);
    return juce::var (record.get());
}

void setParameter (AudioPluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
const juce::StringArray commonHead { "id", "sourcePath", "name", "duration", "imported", "resultPath", "blend", "voice",
                                     "modelReference", "choir", "harmonyStack", "cleanup", "group", "clone", "cps",
                                     "transpose", "timing" };
const juce::StringArray standaloneView { "standaloneClipSourceStart", "standaloneClipViewDuration",
                                         "standaloneResultSourceStart", "standaloneClipTuning",
                                         "standaloneClipTuningKey", "standaloneClipTuningScale", "sourceTuning",
                                         "sourceTuningKey", "sourceTuningScale" };
const juce::StringArray commonTail { "configured", "resultVoice", "resultSettings", "resultJobId", "inheritedHistoryJobs" };

enum class Role { pluginMain, standaloneMain, araBound, jobWorker, timelineWorker, standaloneTimelineWorker };

struct ClipRecordRoleCase
{
    const char* name;
    Role role;
    double araSourceStart;
    bool view;
    bool ara;
};

void PrintTo (const ClipRecordRoleCase& c, std::ostream* os) { *os << c.name; }

class ClipRecordRoles : public ::testing::TestWithParam<ClipRecordRoleCase>
{
protected:
    test::SimulatedDocumentController document;

    std::unique_ptr<AudioPluginAudioProcessor> make (Role role)
    {
        switch (role)
        {
            case Role::standaloneMain: return test::makeProcessor (Wrapper::wrapperType_Standalone, false);
            case Role::araBound:
            {
                auto processor = test::makeProcessor (Wrapper::wrapperType_VST3, false);
                processor->bindToARA (document);
                return processor;
            }
            case Role::jobWorker: return test::makeProcessor (Wrapper::wrapperType_Undefined, true);
            case Role::timelineWorker:
            case Role::standaloneTimelineWorker:
            {
                auto processor = test::makeProcessor (Wrapper::wrapperType_Undefined, true);
                processor->markClipWorker();
                if (role == Role::standaloneTimelineWorker)
                    processor->markStandaloneClipWorker();
                return processor;
            }
            case Role::pluginMain: break;
        }

        return test::makeProcessor (Wrapper::wrapperType_VST3, false);
    }
};

TEST_P (ClipRecordRoles, WriteTheirRowsInTableOrder)
{
    auto processor = make (GetParam().role);
    processor->araSourceStart = GetParam().araSourceStart;
    juce::AudioPlayHead::PositionInfo start;
    start.setTimeInSeconds (12.5);
    processor->startPosition = start;

    juce::StringArray expected (commonHead);
    if (GetParam().view)
        expected.addArray (standaloneView);
    expected.addArray (commonTail);
    if (GetParam().ara)
        expected.add ("araSourceStart");
    expected.add ("startSeconds");

    const auto record = processor->currentLocalClip();
    EXPECT_EQ (propertyNamesOf (record).joinIntoString (","), expected.joinIntoString (","));
    EXPECT_EQ ((double) record["startSeconds"], 12.5);
}

INSTANTIATE_TEST_SUITE_P (
    Roles,
    ClipRecordRoles,
    ::testing::Values (ClipRecordRoleCase { "pluginMain", Role::pluginMain, 1.0, false, false },
                       ClipRecordRoleCase { "standaloneMain", Role::standaloneMain, 1.0, true, false },
                       ClipRecordRoleCase { "araBound", Role::araBound, 1.5, false, true },
                       ClipRecordRoleCase { "araBoundUnknownStart", Role::araBound, -1.0, false, false },
                       ClipRecordRoleCase { "jobWorkerAtZero", Role::jobWorker, 0.0, false, true },
                       ClipRecordRoleCase { "timelineWorker", Role::timelineWorker, 2.0, false, false },
                       ClipRecordRoleCase { "standaloneTimelineWorker", Role::standaloneTimelineWorker, 2.0, true, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
class CurrentClipRecord : public ::testing::Test
{
protected:
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (Wrapper::wrapperType_VST3, false);
    RecordingRecovery* recovery = nullptr;

    juce::File sourceFile = test::temporaryHome().getChildFile ("take.wav");
    juce::File resultFile = test::temporaryHome().getChildFile ("result.wav");

    void withRecovery()
    {
        auto owned = std::make_unique<RecordingRecovery>();
        recovery = owned.get();
        processor->resultRecoveryRecords = std::move (owned);
    }

    void holdTake (std::int64_t samples = 48000)
    {
        sourceFile.replaceWithText ("take");
        processor->userRecordingFilePath = sourceFile.getFullPathName();
        processor->recordBufferLen = samples;
    }

    void holdResult()
    {
        resultFile.replaceWithText ("result");
        processor->processedRecordingFilePath = resultFile.getFullPathName();
        processor->processedBuffer.setSize (2, 16);
    }

    juce::var record() const { return processor->currentLocalClip(); }
};

TEST_F (CurrentClipRecord, AClipWithoutSourceIsPerformanceOneOfNoLength)
{
    processor->recordBufferLen = 0;
    const auto clip = record();

    EXPECT_EQ (clip["id"].toString(), processor->workspace.getClipId());
    EXPECT_EQ (clip["sourcePath"].toString(), juce::String());
    EXPECT_EQ (clip["name"].toString(), "Performance 1");
    EXPECT_EQ ((double) clip["duration"], 0.0);
    EXPECT_FALSE ((bool) clip["configured"]);
}

TEST_F (CurrentClipRecord, CopiesTheProcessorsValues)
{
    holdTake();
    processor->voice = "Ava";
    processor->cps = 7;
    processor->workspaceImportedAudio = true;
    setParameter (*processor, "timing", 0.5f);
    {
        const std::scoped_lock lock (processor->workspace.lock);
        processor->workspace.modelReference = juce::JSON::parse (R"({"id": "m", "revision": 2})");
    }

    const auto clip = record();
    EXPECT_EQ (clip["name"].toString(), "take.wav");
    EXPECT_EQ ((int) clip["cps"], 7);
    EXPECT_TRUE ((bool) clip["imported"]);
    EXPECT_NEAR ((double) clip["timing"], 0.5, 1e-6);
    EXPECT_EQ (clip["modelReference"]["revision"], juce::var (2));

    // A deep copy: editing the record leaves the workspace alone.
    clip["modelReference"].getDynamicObject()->setProperty ("revision", 3);
    EXPECT_EQ (processor->currentLocalClip()["modelReference"]["revision"], juce::var (2));

    processor->workspace.setConfigured (false);
    EXPECT_FALSE ((bool) record()["configured"]);

    {
        const std::scoped_lock lock (processor->workspace.lock);
        processor->workspace.configured = juce::var();
    }
    EXPECT_TRUE ((bool) record()["configured"]) << "a voice counts as configured while the flag is unset";
}

TEST_F (CurrentClipRecord, SourceCleanupAndQualityRowsStandBetweenCleanupAndGroup)
{
    processor->workspace.setSourceCleanup (juce::JSON::parse (R"({"denoise": true})"), true);
    processor->workspace.setRecordedVocalQuote (juce::JSON::parse (R"({"credits_per_second": 1, "revision": 2})"));
    processor->workspace.setProcessingQuality (juce::JSON::parse (
        R"({"quality": "hq", "qualityQuote": {"mode": "clean_only", "additional_credits_per_second": 1, "rate_revision": 1}})"));

    const auto keys = propertyNamesOf (record());
    const auto cleanup = keys.indexOf ("cleanup");
    EXPECT_EQ (keys.joinIntoString (",", cleanup, 7),
               "cleanup,sourceCleanup,processingMode,recordedVocalQuote,quality,qualityQuote,group");
}

struct DurationCase
{
    const char* name;
    Wrapper wrapper;
    double rate;
    std::int64_t samples;
    double sourceStart;
    double viewDuration;
    double expected;
};

void PrintTo (const DurationCase& c, std::ostream* os) { *os << c.name; }

class ClipDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P (ClipDuration, IsTheAudiblePartOfTheRecording)
{
    const auto& c = GetParam();
    auto processor = test::makeProcessor (c.wrapper, false);
    processor->clipPositionSampleRate = c.rate;
    processor->recordBufferLen = c.samples;
    processor->standaloneClipSourceStart = c.sourceStart;
    processor->standaloneClipViewDuration = c.viewDuration;

    EXPECT_DOUBLE_EQ ((double) processor->currentLocalClip()["duration"], c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    ClipDuration,
    ::testing::Values (
        DurationCase { "standaloneView", Wrapper::wrapperType_Standalone, 48000.0, 240000, 1.0, 2.0, 2.0 },
        DurationCase { "standaloneViewCutAtTheEnd", Wrapper::wrapperType_Standalone, 48000.0, 240000, 4.5, 2.0, 0.5 },
        DurationCase { "standaloneWholeRecording", Wrapper::wrapperType_Standalone, 48000.0, 240000, 1.0, -1.0, 4.0 },
        DurationCase { "standaloneStartPastTheEnd", Wrapper::wrapperType_Standalone, 48000.0, 240000, 9.0, 2.0, 0.0 },
        DurationCase { "pluginIgnoresTheView", Wrapper::wrapperType_VST3, 48000.0, 240000, 1.0, 2.0, 5.0 },
        DurationCase { "rateZeroCountsSamples", Wrapper::wrapperType_VST3, 0.0, 1000, 0.0, -1.0, 1000.0 },
        DurationCase { "lengthBeyondTheBuffer", Wrapper::wrapperType_VST3, 1000.0,
                       AudioPluginAudioProcessor::recordBufferSamples + 5000, 0.0, -1.0, 5000.0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct CloneTransposeCase
{
    const char* name;
    juce::var cloneTranspose;
    double expected;
};

void PrintTo (const CloneTransposeCase& c, std::ostream* os) { *os << c.name; }

class WorkspaceTranspose : public ::testing::TestWithParam<CloneTransposeCase> {};

TEST_P (WorkspaceTranspose, PrefersAWholeCloneTransposeWithinTwoOctaves)
{
    auto processor = test::makeProcessor (Wrapper::wrapperType_VST3, false);
    setParameter (*processor, "transpose", 3.0f);
    {
        auto clone = juce::DynamicObject::Ptr (new juce::DynamicObject());
        clone->setProperty ("transpose", GetParam().cloneTranspose);
        const std::scoped_lock lock (processor->workspace.lock);
        processor->workspace.clone = juce::var (clone.get());
    }

    EXPECT_EQ (processor->workspaceTranspose(), GetParam().expected);
    EXPECT_EQ ((double) processor->currentLocalClip()["transpose"], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Values,
    WorkspaceTranspose,
    ::testing::Values (CloneTransposeCase { "plus24", 24, 24.0 },
                       CloneTransposeCase { "minus24", -24, -24.0 },
                       CloneTransposeCase { "wholeDouble", 5.0, 5.0 },
                       CloneTransposeCase { "int64", (juce::int64) -7, -7.0 },
                       CloneTransposeCase { "fraction", 2.5, 3.0 },
                       CloneTransposeCase { "beyondRange", 25, 3.0 },
                       CloneTransposeCase { "text", "5", 3.0 },
                       CloneTransposeCase { "flag", true, 3.0 },
                       CloneTransposeCase { "absent", juce::var(), 3.0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (CurrentClipRecord, TheResultPathNeedsProcessedAudioOrARecoveryRecordForThisClip)
{
    processor->processedRecordingFilePath = "/missing/result.wav";
    EXPECT_EQ (record()["resultPath"].toString(), juce::String());

    withRecovery();
    recovery->stored = recoveryRecord ("job", "another clip", "/missing/result.wav");
    EXPECT_EQ (record()["resultPath"].toString(), juce::String());
    EXPECT_FALSE (record().hasProperty ("resultRecovery"));

    // A missing file that waits for recovery keeps its path, at the key's first position.
    recovery->stored = recoveryRecord ("job", processor->workspace.getClipId(), "/missing/result.wav");
    const auto clip = record();
    EXPECT_EQ (clip["resultPath"].toString(), "/missing/result.wav");
    EXPECT_EQ (clip["resultRecovery"]["jobId"].toString(), "job");
    EXPECT_EQ (propertyNamesOf (clip).indexOf ("resultPath"), 5);

    processor->processedBuffer.setSize (2, 16);
    processor->processedRecordingFilePath = "/other/result.wav";
    EXPECT_EQ (record()["resultPath"].toString(), "/other/result.wav");
    EXPECT_FALSE (record().hasProperty ("resultRecovery"));
}

TEST_F (CurrentClipRecord, StartSecondsFallBackToSamplesOverTheRate)
{
    processor->clipPositionSampleRate = 48000.0;
    juce::AudioPlayHead::PositionInfo start;
    start.setTimeInSamples (96000);
    processor->startPosition = start;
    EXPECT_EQ ((double) record()["startSeconds"], 2.0);

    processor->startPosition = juce::AudioPlayHead::PositionInfo();
    EXPECT_EQ ((double) record()["startSeconds"], 0.0);

    processor->startPosition.reset();
    EXPECT_FALSE (record().hasProperty ("startSeconds"));
}

//==============================================================================
juce::var succeededJobRecord (const juce::String& id, const juce::String& clipId, const juce::var& settings, bool preview = false)
{
    auto job = juce::DynamicObject::Ptr (new juce::DynamicObject());
    job->setProperty ("id", id);
    job->setProperty ("clipId", clipId);
    job->setProperty ("state", "succeeded");
    job->setProperty ("preview", preview);
    job->setProperty ("settings", settings);
    return juce::var (job.get());
}

TEST_F (CurrentClipRecord, RememberingDuringATakeOrWithoutTheSourceFileStoresNothing)
{
    holdTake();
    const auto clipId = processor->workspace.getClipId();

    processor->captureArmed = true;
    processor->rememberLocalClip();
    processor->captureArmed = false;
    processor->recordData = true;
    processor->rememberLocalClip();
    processor->recordData = false;
    processor->processing = true;
    processor->rememberLocalClip();
    processor->processing = false;
    EXPECT_TRUE (processor->workspace.localClip (clipId).isVoid());

    sourceFile.deleteFile();
    processor->rememberLocalClip();
    EXPECT_TRUE (processor->workspace.localClip (clipId).isVoid());

    holdTake (0);
    processor->rememberLocalClip();
    EXPECT_TRUE (processor->workspace.localClip (clipId).isVoid());

    holdTake();
    processor->rememberLocalClip();
    EXPECT_EQ (processor->workspace.localClip (clipId)["sourcePath"].toString(), sourceFile.getFullPathName());
}

TEST_F (CurrentClipRecord, RememberingTheClipRecordsTheFirstMatchingFinishedResult)
{
    holdTake();
    holdResult();
    processor->voice = "Ava";
    const auto clipId = processor->workspace.getClipId();
    const auto settings = juce::JSON::parse (R"({"voice": "Ava", "transpose": "2", "timing": 0})");
    processor->workspace.setResultSettings (settings);

    auto& workspace = processor->workspace;
    workspace.remember (succeededJobRecord ("older", clipId, settings));
    workspace.remember (succeededJobRecord ("other-voice", clipId, juce::JSON::parse (R"({"voice": "Ben", "transpose": 2})")));
    workspace.remember (succeededJobRecord ("preview", clipId, settings, true));
    workspace.remember (succeededJobRecord ("other-clip", "another", settings));

    processor->rememberLocalClip();

    EXPECT_FALSE (workspace.localResult ("older").isVoid());
    for (const auto* id : { "other-voice", "preview", "other-clip" })
        EXPECT_TRUE (workspace.localResult (id).isVoid()) << id;
}

TEST_F (CurrentClipRecord, AJobResultCarriesTheRecoveryRecordWrittenFirst)
{
    holdTake();
    holdResult();
    withRecovery();
    const auto clipId = processor->workspace.getClipId();
    recovery->onRemember = [&] (const juce::String& jobId) {
        recovery->stored = recoveryRecord (jobId, clipId, resultFile.getFullPathName());
    };

    processor->rememberJobResult ("job-1");

    EXPECT_EQ (recovery->remembered, juce::StringArray ("job-1"));
    const auto result = processor->workspace.localResult ("job-1");
    EXPECT_EQ (result["resultRecovery"]["jobId"].toString(), "job-1");
    EXPECT_EQ (result["resultPath"].toString(), resultFile.getFullPathName());
}

TEST_F (CurrentClipRecord, AResultFileOfAnotherJobIsLeftAlone)
{
    holdTake();
    holdResult();
    withRecovery();
    recovery->stored = recoveryRecord ("job-1", processor->workspace.getClipId(), resultFile.getFullPathName());

    processor->rememberJobResult ("job-2");

    EXPECT_TRUE (recovery->remembered.isEmpty());
    EXPECT_TRUE (processor->workspace.localResult ("job-2").isVoid());
}

TEST_F (CurrentClipRecord, AJobResultNeedsAnIdProcessedAudioAndItsFile)
{
    holdTake();
    withRecovery();

    processor->rememberJobResult ("job-1");  // no processed audio
    holdResult();
    processor->rememberJobResult ({});
    resultFile.deleteFile();
    processor->rememberJobResult ("job-1");

    EXPECT_TRUE (recovery->remembered.isEmpty());
    EXPECT_TRUE (processor->workspace.localResult ("job-1").isVoid());
}

//==============================================================================
TEST_F (CurrentClipRecord, TimelineViewsAdvanceTheRevisionAndReachTheSharingSynchroniser)
{
    RecordingViewShare share;
    processor->araTimelineViewShare = &share;

    const auto view = juce::JSON::parse (R"({"start": 4, "span": 12.5, "follow": true, "suspended": false, "overview": false, "extra": 1})");
    const auto first = processor->saveAraTimelineView (view);
    const auto saved = processor->savedAraTimelineView();
    EXPECT_EQ (juce::JSON::toString (saved, true), R"({"start": 4.0, "span": 12.5, "follow": true, "suspended": false, "overview": false})");
    ASSERT_EQ (share.shared.size(), 1);
    EXPECT_EQ (juce::JSON::toString (share.shared[0], true), juce::JSON::toString (saved, true));

    share.shares = false;
    EXPECT_EQ (processor->saveAraTimelineView (juce::JSON::parse (R"({"start": -1, "span": 2})")), first + 1);
    EXPECT_TRUE (processor->savedAraTimelineView().isVoid());
    EXPECT_EQ (share.shared.size(), 1);
    EXPECT_EQ (processor->saveAraTimelineView ("not a view"), first + 2);
    processor->araTimelineViewShare = nullptr;
}
} // namespace
} // namespace teqo
