#include "processor/results/ClipReopening.h"

#include "processor/PluginProcessor.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
using ReopenStep = ReopenEntry::Step;

TEST (ClipReopening, EntryRulesDecideBeforeAnythingLoads)
{
    struct EntryCase
    {
        std::string name;
        ReopenContext context;
        juce::String clipId, jobId;
        ReopenStep step;
        juce::String notice;
    };

    const ReopenContext plugin { false, false, false, "current" };
    const ReopenContext ara { true, false, false, "current" };
    const ReopenContext worker { false, true, false, "current" };
    const ReopenContext busy { false, true, true, "current" };
    const ReopenContext recording { false, false, false, "current", true };

    const std::vector<EntryCase> cases {
        { "a job under ARA", ara, "current", "job", ReopenStep::refuse, copySettingsNotice },
        { "another clip under ARA", ara, "other", "", ReopenStep::refuse, selectClipInHostNotice },
        { "the current clip under ARA", ara, "current", "", ReopenStep::openSetup, "" },
        { "a job in a host's main processor", plugin, "other", "job", ReopenStep::refuse, copySettingsNotice },
        { "a job in a worker", worker, "other", "job", ReopenStep::load, "" },
        { "a local clip", plugin, "other", "", ReopenStep::load, "" },
        { "the current clip only opens its setup", plugin, "current", "", ReopenStep::openSetup, "" },
        { "the current clip while a job runs", busy, "current", "", ReopenStep::openSetup, "" },
        { "another clip while a job runs", busy, "other", "job", ReopenStep::ignore, "" },
        { "another clip while a take is under way", recording, "other", "", ReopenStep::refuse, stopRecordingFirstNotice },
        { "the current clip while a take is under way", recording, "current", "", ReopenStep::openSetup, "" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto entry = reopenEntry (row.context, row.clipId, row.jobId);
        EXPECT_EQ (entry.step, row.step);
        EXPECT_EQ (entry.notice, row.notice);
    }
}

TEST (ClipReopening, StandaloneClipSettingsKeepOnlyUsableValues)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto record = [] (const char* key, const juce::var& value)
    {
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        object->setProperty (key, value);
        return juce::var (object.get());
    };

    EXPECT_EQ (reopenedStandaloneClip ({}).tuning, -1.0f) << "missing";
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", 1.5)).tuning, 1.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", -0.2)).tuning, -1.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", -infinity)).tuning, -1.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", infinity)).tuning, 0.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", std::nan (""))).tuning, 0.0f);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuning", 0.4)).tuning, 0.4f);

    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuningKey", 12)).tuningKey, 0);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuningKey", 11)).tuningKey, 11);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuningScale", "dorian")).tuningScale, "chromatic");
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipTuningScale", "min")).tuningScale, "min");

    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipSourceStart", -1.0)).sourceStart, 0.0);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneResultSourceStart", 2.5)).resultSourceStart, 2.5);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipViewDuration", infinity)).viewDuration, -1.0);
    EXPECT_EQ (reopenedStandaloneClip (record ("standaloneClipViewDuration", 8.0)).viewDuration, 8.0);
}
} // namespace
} // namespace teqo

namespace teqo
{
namespace
{
constexpr auto reopenedClipId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

class RecordingReopenHost final : public ClipReopenHost
{
public:
    void setNotice (const juce::String& text) override { notice = text; }
    void stopStandaloneClip() override { ++stops; }
    void setStandaloneClipBlend (float blend) override { blends.push_back (blend); }
    void setTransposeAndTiming (double transposeValue, double timingValue) override { transpose = transposeValue; timing = timingValue; }
    void activateProcessedFileRecovery (const juce::var&, const juce::String&, bool resultLoaded) override { recoveryWithResult = resultLoaded; }
    void clipReloaded() override { ++reloads; }
    void openClipSetup (const juce::String& jobId, bool reset) override { openedFor = jobId; openedWithReset = reset; ++opens; }

    juce::String notice { "untouched" }, openedFor;
    std::vector<float> blends;
    int stops = 0, reloads = 0, opens = 0;
    double transpose = 0.0, timing = 0.0;
    bool recoveryWithResult = true, openedWithReset = false;
};

class ReopenClip : public ::testing::Test
{
protected:
    juce::File writeWav (const char* name, int frames)
    {
        const auto file = test::temporaryHome().getChildFile (name);
        const auto bytes = test::encodeAudio ("wav", test::testSignal (2, frames), 44100.0, 16);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::var storeRecord (const juce::String& resultPath)
    {
        juce::Array<juce::var> inherited;

        for (int i = 0; i < 150; ++i)
            inherited.add ("job-" + juce::String (i));

        auto record = juce::JSON::parse (R"({"imported": true, "startSeconds": 1.5, "blend": 0.4, "voice": "Alto", "cps": 3,
                                             "transpose": 5, "timing": 0.25, "processingMode": "enhance", "configured": true})");
        auto* object = record.getDynamicObject();
        object->setProperty ("id", reopenedClipId);
        object->setProperty ("sourcePath", source.getFullPathName());
        object->setProperty ("resultPath", resultPath);
        object->setProperty ("inheritedHistoryJobs", inherited);
        processor->workspace.rememberLocalClip (record);
        return record;
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    RecordingReopenHost host;
    juce::File source = writeWav ("source.wav", 44100);
};

TEST_F (ReopenClip, ALocalClipReplacesAudioRecipeAndPlaybackInOnePass)
{
    const auto result = writeWav ("result.wav", 22050);
    storeRecord (result.getFullPathName());

    reopenWorkspaceClip (*processor, host, reopenedClipId, "");

    EXPECT_EQ (processor->recordBufferLen.load(), 44100);
    EXPECT_EQ (processor->processedBuffer.getNumSamples(), 22050);
    EXPECT_TRUE (processor->processedAvailable.load());
    EXPECT_EQ (processor->userRecordingFilePath, source.getFullPathName());
    EXPECT_EQ (processor->processedRecordingFilePath, result.getFullPathName());
    EXPECT_TRUE (processor->workspaceImportedAudio.load());
    EXPECT_EQ (processor->voice, "Alto");
    EXPECT_EQ (processor->cps, 3);
    ASSERT_TRUE (processor->startPos.hasValue());
    EXPECT_EQ (processor->startPos->getTimeInSeconds().orFallback (0.0), 1.5);
    EXPECT_EQ (processor->endPos->getTimeInSamples().orFallback (0), processor->startPos->getTimeInSamples().orFallback (0) + 44100);

    {
        const std::scoped_lock lock (processor->workspace.lock);
        EXPECT_EQ (processor->workspace.clipId, reopenedClipId);
        EXPECT_EQ (processor->workspace.inheritedHistoryJobs.size(), 100) << "the first 100 ids are kept";
        EXPECT_EQ (processor->workspace.processingMode, "enhance");
    }

    EXPECT_EQ (host.blends, (std::vector<float> { 1.0f, 0.4f })) << "a local clip ends at its saved blend";
    EXPECT_EQ (host.transpose, 5.0);
    EXPECT_EQ (host.timing, 0.25);
    EXPECT_TRUE (host.recoveryWithResult);
    EXPECT_EQ (host.notice, "");
    EXPECT_EQ (host.opens, 1);
    EXPECT_TRUE (host.openedWithReset);

    // Reopening the current clip only opens its setup again.
    reopenWorkspaceClip (*processor, host, reopenedClipId, "");
    EXPECT_EQ (host.opens, 2);
    EXPECT_EQ (host.stops, 1);
}

TEST_F (ReopenClip, AMissingResultOpensTheSourceWithTheNoticeAndRecovery)
{
    storeRecord (test::temporaryHome().getChildFile ("gone.wav").getFullPathName());

    reopenWorkspaceClip (*processor, host, reopenedClipId, "");

    EXPECT_EQ (processor->recordBufferLen.load(), 44100);
    EXPECT_FALSE (processor->processedAvailable.load());
    EXPECT_EQ (processor->processedBuffer.getNumSamples(), 0);
    EXPECT_EQ (host.notice, transformedFileUnavailableNotice);
    EXPECT_FALSE (host.recoveryWithResult);
    EXPECT_EQ (host.blends, (std::vector<float> { 0.0f, 0.4f }));
}

TEST_F (ReopenClip, RefusalsOnlySetTheNotice)
{
    storeRecord ("");
    ASSERT_TRUE (source.deleteFile());

    reopenWorkspaceClip (*processor, host, reopenedClipId, "");
    EXPECT_EQ (host.notice, originalAudioUnavailableNotice) << "no file and not the processor's own clip";
    EXPECT_EQ (processor->recordBufferLen.load(), 0);

    host.notice = "untouched";
    reopenWorkspaceClip (*processor, host, reopenedClipId, "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    EXPECT_EQ (host.notice, copySettingsNotice);
    EXPECT_EQ (host.stops, 0);
    EXPECT_EQ (host.opens, 0);
}

TEST_F (ReopenClip, ATakeUnderWayIsNeverReplaced)
{
    storeRecord ("");
    processor->captureArmed = true;
    const auto takeLength = processor->recordBufferLen.load();

    reopenWorkspaceClip (*processor, host, reopenedClipId, "");
    EXPECT_EQ (host.notice, stopRecordingFirstNotice);
    EXPECT_NE (processor->workspace.getClipId(), reopenedClipId);
    EXPECT_EQ (processor->recordBufferLen.load(), takeLength);

    // Whoever calls it directly gets the same answer: the take's storage stays the take's.
    processor->replaceClip (juce::AudioBuffer<float> (1, 10), 1.0, {}, false, juce::JSON::parse (R"({"id": "other"})"));
    EXPECT_NE (processor->workspace.getClipId(), "other");
    EXPECT_EQ (processor->recordBufferLen.load(), takeLength);
}
} // namespace
} // namespace teqo
