#include "ara/AraArchivedClip.h"
#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
// A trusted folder of the test's own home, as the capture timeline's "Captured clips" is.
juce::File clipFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo").getChildFile ("Captured clips");
}

juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*");
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

void writeArchivedAudio (const juce::File& file, int samples, double rate)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (araEncodeAudio (rampAudio (1, samples), rate, bytes));
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}
} // namespace

TEST (ArchivedClipAudio, IsThirtyTwoBitFloatWavThatReadsBackExactly)
{
    const auto audio = rampAudio (2, 300);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (araEncodeAudio (audio, 48000.0, bytes));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);

    juce::AudioBuffer<float> back (2, 300);
    ASSERT_TRUE (reader->read (&back, 0, 300, 0, true, true));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; i += 37)
            EXPECT_EQ (back.getSample (c, i), audio.getSample (c, i));

    bytes.append ("x", 1);
    EXPECT_TRUE (araEncodeAudio ({}, 48000.0, bytes));
    EXPECT_TRUE (bytes.isEmpty()) << "no samples, no file image";
}

//==============================================================================
struct PathCase
{
    const char* name;
    bool withResult;
    const char* recoveryClip;   // null: no record
    bool recoveryNamesOldFile;  // the record's "resultPath" is the state's processed path
    bool processedPathSet;      // "processedRecordingFilePath" names the new processed file
    bool recordKept;
};

class MaterialisedPaths : public ::testing::TestWithParam<PathCase>
{
};

TEST_P (MaterialisedPaths, NameTheNewFilesAndOnlyThisClipsRecord)
{
    const auto& c = GetParam();
    const juce::String oldProcessed = "/old/processed.wav";
    AraArchivedClip clip;
    clip.clipId = oldClipId;
    clip.rate = 48000.0;
    clip.original = rampAudio (1, 480);

    if (c.withResult)
        clip.processed = rampAudio (2, 240, 0.5f);

    const auto record = c.recoveryClip != nullptr ? recoveryRecord (c.recoveryNamesOldFile ? oldProcessed : juce::String ("/old/else.wav"), c.recoveryClip)
                                                  : juce::var();
    clip.savedParams = stateBlob ({ { "userRecordingFilePath", "/old/source.wav" },
                                    { "processedRecordingFilePath", oldProcessed },
                                    { "processedFileRecovery", record.isVoid() ? juce::var ("null") : record },
                                    { "workspace", juce::JSON::parse ("{}") } });

    ASSERT_TRUE (araMaterialiseClip (clip, clipFolder()));

    const auto state = stateOf (clip.savedParams);
    const juce::File original (state.getProperty ("userRecordingFilePath").toString());
    const auto processedPath = state.getProperty ("processedRecordingFilePath").toString();
    EXPECT_TRUE (clip.materialised);
    EXPECT_EQ (original.getParentDirectory(), clipFolder());
    EXPECT_TRUE (original.getFileName().endsWith ("-original.wav"));
    EXPECT_EQ (original.getFileName().length(), 32 + 13) << "a stem of 32 hexadecimal digits";
    EXPECT_EQ (clip.processedPath, processedPath);

    const auto stem = original.getFileName().dropLastCharacters (13);
    EXPECT_EQ (processedPath, c.processedPathSet ? clipFolder().getChildFile (stem + "-processed.wav").getFullPathName() : juce::String());
    EXPECT_EQ (filesIn (clipFolder()).size(), c.withResult ? 2 : 1);

    const auto kept = jsonOf (clip.savedParams, "processedFileRecovery");
    ASSERT_EQ (kept.isObject(), c.recordKept);

    if (c.recordKept)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (original.loadFileAsData (bytes));
        EXPECT_EQ (kept["resultPath"].toString(), processedPath);
        EXPECT_EQ (kept["sourcePath"].toString(), original.getFullPathName());
        EXPECT_EQ (kept["sourceHash"].toString(), juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString());
    }
}

INSTANTIATE_TEST_SUITE_P (
    ArchivedClip, MaterialisedPaths,
    ::testing::Values (PathCase { "NoResultNoRecord", false, nullptr, true, false, false },
                       PathCase { "NoResultWithItsRecord", false, oldClipId, true, true, true },
                       PathCase { "ARecordOfAnotherClip", false, otherClipId, true, false, false },
                       PathCase { "ARecordOfAnotherFile", false, oldClipId, false, false, false },
                       PathCase { "AResult", true, nullptr, true, true, false }),
    [] (const ::testing::TestParamInfo<PathCase>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// A clip whose result was made on a retained render before it was fitted to a new region.
struct RetainedClip : ::testing::Test
{
    const juce::File earlierSource = clipFolder().getChildFile ("earlier-history-original.wav");
    const juce::File earlierResult = clipFolder().getChildFile ("earlier-history-processed.wav");
    AraArchivedClip clip;

    RetainedClip()
    {
        clip.clipId = oldClipId;
        clip.rate = 48000.0;
        clip.original = rampAudio (1, 480);
        clip.processed = rampAudio (1, 480, 0.25f);
        clip.retained = std::make_shared<AraRetainedRender>();
        clip.retained->original = rampAudio (1, 1000);
        clip.retained->processed = rampAudio (1, 1000, 0.5f);
        clip.retained->rate = 48000.0;
        clip.retained->start = 1.5;

        const auto workspace = juce::JSON::parse (juce::String (R"({"resultJobId": ")") + resultJob + R"(", "localResults": [
            {"id": ")" + oldClipId + R"(", "jobId": ")" + resultJob + R"(", "sourcePath": ")" + earlierSource.getFullPathName()
            + R"(", "resultPath": ")" + earlierResult.getFullPathName() + R"(",
             "resultRecovery": {"sourcePath": "x", "resultPath": "y", "sourceHash": "abc"}}]})");
        clip.savedParams = stateBlob ({ { "workspace", workspace } });
    }

    juce::var localResult() const { return jsonOf (clip.savedParams, "workspace")["localResults"][0]; }
};

TEST_F (RetainedClip, KeepsEarlierHistoryFilesThatStillMatch)
{
    writeArchivedAudio (earlierSource, 1001, 48000.0);
    writeArchivedAudio (earlierResult, 999, 48000.0);

    ASSERT_TRUE (araMaterialiseClip (clip, clipFolder()));

    EXPECT_EQ (localResult()["sourcePath"].toString(), earlierSource.getFullPathName());
    EXPECT_EQ (localResult()["resultPath"].toString(), earlierResult.getFullPathName());
    EXPECT_EQ (filesIn (clipFolder()).size(), 4) << "two earlier files and the new pair, no history pair";
}

TEST_F (RetainedClip, WritesHistoryFilesWhenTheEarlierOnesAreGoneOrDiffer)
{
    writeArchivedAudio (earlierSource, 1003, 48000.0); // three samples off

    ASSERT_TRUE (araMaterialiseClip (clip, clipFolder()));

    const auto result = localResult();
    const juce::File source (result["sourcePath"].toString());
    EXPECT_TRUE (source.getFileName().endsWith ("-history-original.wav"));
    EXPECT_TRUE (juce::File (result["resultPath"].toString()).getFileName().endsWith ("-history-processed.wav"));
    EXPECT_EQ (readerFor (source)->lengthInSamples, 1000);
    EXPECT_EQ ((double) result["araSourceStart"], 1.5);
    EXPECT_NEAR ((double) result["duration"], 1000.0 / 48000.0, 1.0e-12);

    const auto recovery = result["resultRecovery"];
    EXPECT_EQ (recovery["sourcePath"], result["sourcePath"]);
    EXPECT_EQ (recovery["resultPath"], result["resultPath"]);
    EXPECT_EQ ((double) recovery["araRenderStart"], 1.5);
    EXPECT_FALSE (recovery.hasProperty ("sourceHash"));
}

TEST (ArchivedClip, EveryMaterialisationWritesNewFilesAndLeavesTheEarlierOnes)
{
    AraArchivedClip clip;
    clip.clipId = oldClipId;
    clip.original = rampAudio (1, 100);
    clip.savedParams = stateBlob ({ { "workspace", juce::JSON::parse ("{}") } });

    ASSERT_TRUE (araMaterialiseClip (clip, clipFolder()));
    const auto first = stateOf (clip.savedParams).getProperty ("userRecordingFilePath").toString();
    ASSERT_TRUE (araMaterialiseClip (clip, clipFolder()));
    const auto second = stateOf (clip.savedParams).getProperty ("userRecordingFilePath").toString();

    EXPECT_NE (first, second);
    EXPECT_TRUE (juce::File (first).existsAsFile());
    EXPECT_TRUE (juce::File (second).existsAsFile());
}

TEST (ArchivedClip, WithoutAFolderGoesToTheProductsStateFolder)
{
    AraArchivedClip clip;
    clip.clipId = oldClipId;
    clip.original = rampAudio (1, 100);
    clip.savedParams = stateBlob ({});

    ASSERT_TRUE (araMaterialiseClip (clip, {}));
    EXPECT_EQ (juce::File (stateOf (clip.savedParams).getProperty ("userRecordingFilePath").toString()).getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Teqo/ara-state"));
}

TEST (ArchivedClip, AFailedMaterialisationLeavesTheClipAsItWas)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        bool folderIsAFile;
    };

    const juce::MemoryBlock garbage ("not a state", 11);
    const Case cases[] {
        { "a state that does not read", garbage, false },
        { "a workspace that is no object", stateBlob ({ { "workspace", "[1, 2]" } }), false },
        { "a folder that cannot be made", stateBlob ({}), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = temporaryHome().getChildFile ("blocked").getChildFile (c.name);

        if (c.folderIsAFile)
        {
            ASSERT_TRUE (folder.create().wasOk());
        }

        AraArchivedClip clip;
        clip.clipId = oldClipId;
        clip.original = rampAudio (1, 100);
        clip.processed = rampAudio (1, 100, 0.5f);
        clip.processedPath = "/before.wav";
        clip.savedParams = c.state;

        EXPECT_FALSE (araMaterialiseClip (clip, folder));
        EXPECT_EQ (clip.savedParams, c.state);
        EXPECT_EQ (clip.processedPath, "/before.wav");
        EXPECT_FALSE (clip.materialised);

        if (! c.folderIsAFile)
        {
            EXPECT_TRUE (filesIn (folder).isEmpty()) << "nothing it wrote stays";
        }
    }
}

//==============================================================================
TEST (ClipHistory, IsRecoveredFromTheClipTheResultWasMadeOnOnlyOnce)
{
    const auto workspaceText = juce::String (R"({"localResults": [{"id": ")") + otherClipId + R"(", "jobId": ")" + resultJob
                             + R"(", "resultPath": "/r.wav"}], "jobs": [{"id": ")" + resultJob + R"(", "state": "succeeded", "clipId": ")"
                             + otherClipId + R"("}]})";

    auto workspace = juce::JSON::parse (workspaceText);
    recoverClipHistory (workspace, oldClipId, "/r.wav");
    EXPECT_EQ (juce::JSON::toString (workspace["inheritedHistoryJobs"], true), juce::String ("[\"") + resultJob + "\"]");

    for (const auto* inherited : { "[]", "[\"x\"]" })
    {
        auto already = juce::JSON::parse (workspaceText);
        already.getDynamicObject()->setProperty ("inheritedHistoryJobs", juce::JSON::parse (inherited));
        recoverClipHistory (already, oldClipId, "/r.wav");
        EXPECT_EQ (juce::JSON::toString (already["inheritedHistoryJobs"], true), inherited);
    }
}

TEST (ClipHistory, InheritsFinishedJobsAheadOfWhatWasInheritedWithoutRepeats)
{
    auto workspace = juce::JSON::parse (juce::String (R"({"inheritedHistoryJobs": ["earlier", ")") + resultJob + R"("], "jobs": [
        {"id": ")" + resultJob + R"(", "state": "succeeded", "clipId": ")" + oldClipId + R"("},
        {"id": "running", "state": "running", "clipId": ")" + oldClipId + R"("},
        {"id": ")" + olderJob + R"(", "state": "failed", "clipId": ")" + oldClipId + R"("},
        {"id": "elsewhere", "state": "succeeded", "clipId": ")" + otherClipId + R"("}]})");

    inheritClipHistory (workspace, oldClipId);

    EXPECT_EQ (juce::JSON::toString (workspace["inheritedHistoryJobs"], true),
               juce::String ("[\"") + resultJob + "\", \"" + olderJob + "\", \"earlier\"]");
}
} // namespace teqo::test
