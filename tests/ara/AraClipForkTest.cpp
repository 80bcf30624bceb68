#include "ara/AraClipFork.h"
#include "tests/ara/ArchivedClipTestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
constexpr const char* resultFile = "/clips/result.wav";

// A clip with a finished result job, a running job saved for resumption and its page on the wizard.
std::shared_ptr<AraArchivedClip> clipWithHistory (const juce::var& recovery, const juce::String& resultJobState = "succeeded")
{
    const auto workspace = juce::JSON::parse (juce::String (R"({"clipId": ")") + oldClipId + R"(", "resultJobId": ")" + resultJob + R"(",
        "presentation": {"clipId": ")" + oldClipId + R"(", "wizard": {"key": ")" + oldClipId + R"(|voice|2", "draft": {}}},
        "jobs": [{"id": ")" + resultJob + R"(", "state": ")" + resultJobState + R"(", "clipId": ")" + oldClipId + R"("},
                 {"id": ")" + olderJob + R"(", "state": "running", "clipId": ")" + oldClipId + R"("}],
        "localResults": [{"id": ")" + oldClipId + R"(", "jobId": ")" + resultJob + R"(", "resultPath": ")" + resultFile + R"("}]})");

    auto clip = std::make_shared<AraArchivedClip>();
    clip->clipId = oldClipId;
    clip->processedPath = resultFile;
    clip->original = rampAudio (2, 64);
    clip->processed = rampAudio (2, 32);
    clip->retained = std::make_shared<AraRetainedRender>();
    clip->blend.store (0.25f);
    clip->savedParams = stateBlob ({ { "workspace", workspace },
                                     { "processedRecordingFilePath", resultFile },
                                     { "processedFileRecovery", recovery.isVoid() ? juce::var ("null") : recovery },
                                     { "cloudJobId", olderJob },
                                     { "cloudJobKey", "key" },
                                     { "cloudJobFingerprint", "print" },
                                     { "cloudJobSettings", "{}" },
                                     { "cloudJobClipId", oldClipId },
                                     { "cloudJobAccount", "singer" },
                                     { "cloudJobStartedAt", 12 },
                                     { "cloudJobCancelPending", false },
                                     { "cloudJobTransportFlac", true } });
    return clip;
}
} // namespace

TEST (ClipFork, IsANewClipWithTheSameAudioHistoryAndNoSavedJob)
{
    const auto source = clipWithHistory (juce::var());
    const auto sourceState = source->savedParams;
    const auto fork = araForkClip (*source);
    ASSERT_NE (fork, nullptr);

    EXPECT_NE (fork->clipId, source->clipId);
    EXPECT_EQ (fork->clipId.length(), 32);
    EXPECT_TRUE (fork->clipId.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (araForkClip (*source)->clipId == fork->clipId, false) << "forking twice gives two ids";
    EXPECT_EQ (fork->retained, source->retained) << "the retained render is shared, not copied";
    EXPECT_EQ (fork->original.getNumSamples(), 64);
    EXPECT_EQ (fork->processed.getNumSamples(), 32);
    EXPECT_EQ (fork->blend.load(), 0.25f);
    EXPECT_EQ (fork->processedPath, resultFile);
    EXPECT_FALSE (fork->materialised);
    EXPECT_EQ (source->savedParams, sourceState) << "the source is not changed";

    const auto state = stateOf (fork->savedParams);
    for (const auto* key : { "cloudJobId", "cloudJobKey", "cloudJobFingerprint", "cloudJobSettings", "cloudJobClipId", "cloudJobAccount",
                             "cloudJobStartedAt", "cloudJobCancelPending", "cloudJobTransportFlac" })
        EXPECT_FALSE (state.hasProperty (key)) << key;

    const auto workspace = jsonOf (fork->savedParams, "workspace");
    EXPECT_EQ (workspace["clipId"].toString(), fork->clipId);
    EXPECT_EQ (workspace["presentation"]["clipId"].toString(), fork->clipId);
    EXPECT_EQ (workspace["presentation"]["wizard"]["key"].toString(), fork->clipId + "|voice|2");
    EXPECT_EQ (workspace["jobs"].size(), 2) << "the running job is still listed";
    EXPECT_EQ (juce::JSON::toString (workspace["inheritedHistoryJobs"], true), juce::String ("[\"") + resultJob + "\"]");
}

TEST (ClipFork, AWizardKeyOfAnotherClipStaysAsItIs)
{
    auto source = clipWithHistory (juce::var());
    auto state = stateOf (source->savedParams);
    auto workspace = juce::JSON::parse (state.getProperty ("workspace").toString());
    workspace["presentation"]["wizard"].getDynamicObject()->setProperty ("key", juce::String (otherClipId) + "|voice");
    state.setProperty ("workspace", juce::JSON::toString (workspace), nullptr);
    source->savedParams.reset();
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), source->savedParams);

    const auto fork = araForkClip (*source);
    ASSERT_NE (fork, nullptr);
    EXPECT_EQ (jsonOf (fork->savedParams, "workspace")["presentation"]["wizard"]["key"].toString(), juce::String (otherClipId) + "|voice");
}

TEST (ClipFork, KeepsARecoveryRecordOnlyForAFinishedResultOfTheHistory)
{
    struct Case
    {
        const char* name;
        juce::var record;
        juce::String resultJobState;
        bool kept;
    };

    const Case cases[] {
        { "the result's record", recoveryRecord (resultFile), "succeeded", true },
        { "a result job that did not succeed", recoveryRecord (resultFile), "failed", false },
        { "a record of another clip", recoveryRecord (resultFile, otherClipId), "succeeded", false },
        { "a record of another file", recoveryRecord ("/clips/else.wav"), "succeeded", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fork = araForkClip (*clipWithHistory (c.record, c.resultJobState));
        ASSERT_NE (fork, nullptr);
        const auto record = jsonOf (fork->savedParams, "processedFileRecovery");
        ASSERT_EQ (record.isObject(), c.kept);

        if (c.kept)
        {
            EXPECT_EQ (record["clipId"].toString(), fork->clipId);
            EXPECT_EQ (record["jobClipId"].toString(), oldClipId) << "the clip the job ran on";
            EXPECT_EQ (record["resultPath"].toString(), resultFile);
        }
    }
}

// The result job's record survives when its job has gone from the list; the fork names the clip
// the job ran on.
TEST (ClipFork, KeepsTheResultRecordWhenItsJobIsNoLongerListed)
{
    auto source = clipWithHistory (recoveryRecord (resultFile));
    auto state = stateOf (source->savedParams);
    auto workspace = juce::JSON::parse (state.getProperty ("workspace").toString());
    workspace.getDynamicObject()->setProperty ("jobs", juce::Array<juce::var>());
    state.setProperty ("workspace", juce::JSON::toString (workspace), nullptr);
    source->savedParams.reset();
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), source->savedParams);

    const auto fork = araForkClip (*source);
    ASSERT_NE (fork, nullptr);
    const auto record = jsonOf (fork->savedParams, "processedFileRecovery");
    EXPECT_EQ (record["clipId"].toString(), fork->clipId);
    EXPECT_EQ (record["jobClipId"].toString(), oldClipId);
}

TEST (ClipFork, RefusesAStateItCannotUse)
{
    AraArchivedClip noState;
    noState.clipId = oldClipId;
    EXPECT_EQ (araForkClip (noState), nullptr);

    AraArchivedClip otherRoot;
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("otherRoot"), blob);
    otherRoot.savedParams = blob;
    EXPECT_EQ (araForkClip (otherRoot), nullptr);

    AraArchivedClip arrayWorkspace;
    arrayWorkspace.savedParams = stateBlob ({ { "workspace", "[]" } });
    EXPECT_EQ (araForkClip (arrayWorkspace), nullptr);
}
} // namespace teqo::test
