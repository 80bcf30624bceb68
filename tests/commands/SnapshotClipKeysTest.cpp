#include "commands/WorkspaceSnapshot.h"

#include "tests/commands/SnapshotTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestValues.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::FakeSnapshotEditor;
using test::SnapshotRole;

constexpr double snapshotClipRate = 48000.0;

// A standalone main processor whose clip holds two seconds of source at 48 kHz, from files on disk.
class SnapshotClip : public ::testing::Test
{
protected:
    SnapshotClip()
    {
        editor.signIn ("token-a");
        processor->clipPositionSampleRate = snapshotClipRate;
        processor->recordBufferLen = (std::int64_t) (2 * snapshotClipRate);
        processor->userRecordingFilePath = writtenFile ("Lead vocal.wav").getFullPathName();
    }

    juce::File writtenFile (const juce::String& name)
    {
        auto file = test::temporaryHome().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("RIFF"));
        return file;
    }

    // A processed result of `samples` samples, placed and on disk.
    void placeResult (int samples)
    {
        processor->processedBuffer.setSize (2, samples);
        processor->processedBuffer.clear();
        processor->processedAvailable = true;
        processor->processedRecordingFilePath = writtenFile ("result.wav").getFullPathName();
    }

    juce::var clip() { return editor.snapshot()["clip"]; }

    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    FakeSnapshotEditor editor { *processor };
};

TEST_F (SnapshotClip, PlaysTheOriginalUnlessAResultIsBlendedIn)
{
    struct Row
    {
        const char* name;
        bool result;
        float blend;
        const char* playback;
        double shownBlend;
    };

    for (const auto& row : { Row { "result at full blend", true, 1.0f, "transformed", 1.0 },
                             Row { "result blended", true, 0.4f, "blended", 0.4 },
                             Row { "result with the blend at 0", true, 0.0f, "original", 0.0 },
                             Row { "no result", false, 0.4f, "original", 0.0 } })
    {
        processor->processedAvailable = row.result;
        processor->setStandaloneClipBlend (row.blend);
        const auto state = clip();

        EXPECT_EQ (state["playback"].toString(), row.playback) << row.name;
        EXPECT_NEAR ((double) state["blend"], row.shownBlend, 1.0e-6) << row.name;
    }
}

TEST_F (SnapshotClip, NamesItsAudioSoThatEveryChangeGivesANewPath)
{
    placeResult ((int) snapshotClipRate);
    const auto first = clip();
    const auto resultPath = first["resultAudio"].toString();
    const auto sourcePath = first["sourceAudio"].toString();

    EXPECT_TRUE (resultPath.startsWith ("audio/result-") && resultPath.endsWith (".wav")) << resultPath;
    EXPECT_TRUE (sourcePath.startsWith ("audio/source-")) << sourcePath;
    EXPECT_EQ (resultPath, workspaceAudioPath (editor, true)) << "the resource provider answers the same path";
    EXPECT_EQ (first["name"].toString(), "Lead vocal");

    // The same file name, rewritten.
    const juce::File result (processor->processedRecordingFilePath);
    ASSERT_TRUE (result.setLastModificationTime (result.getLastModificationTime() + juce::RelativeTime::seconds (2.0)));
    EXPECT_NE (clip()["resultAudio"].toString(), resultPath);

    ++editor.audioRevision;
    EXPECT_NE (clip()["sourceAudio"].toString(), sourcePath);

    // While the clip's audio changes, the page fetches nothing.
    for (auto* flag : { &processor->recordData, &processor->captureArmed, &processor->processing })
    {
        flag->store (true);
        const auto busy = clip();
        EXPECT_EQ (busy["resultAudio"].toString(), "");
        EXPECT_EQ (busy["sourceAudio"].toString(), "");
        flag->store (false);
    }

    // A source moved away is still served from memory, under the default name.
    juce::File (processor->userRecordingFilePath).deleteFile();
    const auto moved = clip();
    EXPECT_EQ (moved["name"].toString(), "Performance 1");
    EXPECT_TRUE (moved["sourceAudio"].toString().startsWith ("audio/source-"));
}

TEST_F (SnapshotClip, ARangeIsCompleteWithinHalfASampleAndALittleMore)
{
    processor->standaloneClipSourceStart = 0.5;
    processor->standaloneClipViewDuration = 1.0;
    placeResult ((int) snapshotClipRate);

    struct Row
    {
        const char* name;
        double lateSamples;
        bool complete;
    };

    for (const auto& row : { Row { "aligned", 0.0, true }, Row { "0.5 samples late", 0.5, true }, Row { "0.6 samples late", 0.6, false } })
    {
        processor->standaloneResultSourceStart = 0.5 + row.lateSamples / snapshotClipRate;
        EXPECT_EQ ((bool) clip()["resultRangeComplete"], row.complete) << row.name;
    }

    const auto state = clip();
    EXPECT_DOUBLE_EQ ((double) state["duration"], 1.0);
    EXPECT_TRUE ((bool) state["resultPlayable"]);

    // An empty view has nothing to play or to cover.
    processor->standaloneClipViewDuration = 0.0;
    const auto empty = clip();
    EXPECT_FALSE ((bool) empty["sourcePlayable"]);
    EXPECT_FALSE ((bool) empty["resultRangeComplete"]);
    EXPECT_EQ ((double) empty["duration"], 0.0);
}

TEST (SnapshotClipOfAPlugIn, HasNoPagePlaybackAndNoTuning)
{
    auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    FakeSnapshotEditor editor (*processor);
    editor.signIn ("token-a");
    processor->recordBufferLen = 44100;
    processor->clipPositionSampleRate = 0.0;
    processor->processedBuffer.setSize (2, 100);
    processor->processedAvailable = true;

    const auto clip = editor.snapshot()["clip"];
    EXPECT_EQ (clip["resultAudio"].toString(), "");
    EXPECT_EQ (clip["sourceAudio"].toString(), "");
    EXPECT_FALSE ((bool) clip["sourcePlayable"]);
    EXPECT_FALSE ((bool) clip["resultPlayable"]);
    EXPECT_FALSE (clip.hasProperty ("sourceTuning"));
    EXPECT_TRUE ((bool) clip["resultRangeComplete"]) << "a plug-in shows no part of its source";
    EXPECT_EQ ((double) clip["duration"], 44100.0) << "a rate of 0 counts as 1";

    // Bound to ARA, the result's coverage of the region decides.
    test::SimulatedDocumentController document;
    processor->bindToARA (document);
    processor->resultRangeComplete = false;
    EXPECT_FALSE ((bool) editor.snapshot()["clip"]["resultRangeComplete"]);
}

TEST_F (SnapshotClip, CarriesTheRecipeAsCopiesAndTheSettingsOfTheLastResult)
{
    auto& workspace = processor->workspace;
    processor->voice = "Alto";

    struct Row
    {
        const char* name;
        juce::var configured; // void: never set
        const char* quality;
        bool configuredShown;
        bool qualityShown;
    };

    for (const auto& row : { Row { "unset flag, a voice", {}, "standard", true, false },
                             Row { "flag false, a voice", false, "hq", false, true },
                             Row { "flag true", true, "standard", true, false } })
    {
        {
            const std::scoped_lock hold (workspace.lock);
            workspace.configured = row.configured;
        }
        workspace.setProcessingQuality (test::jsonValue (R"({"quality": ")" + juce::String (row.quality) + R"("})"));
        const auto state = clip();

        EXPECT_EQ ((bool) state["configured"], row.configuredShown) << row.name;
        EXPECT_EQ (state.hasProperty ("quality"), row.qualityShown) << row.name;
        EXPECT_EQ (state.hasProperty ("qualityQuote"), row.qualityShown) << row.name;
    }

    // No result voice yet: the clip's own voice.
    EXPECT_EQ (clip()["resultVoice"].toString(), "Alto");
    EXPECT_TRUE (clip()["resultSettings"].isVoid());

    workspace.setChoir (test::validChoir());
    auto choir = clip()["choir"];
    ASSERT_TRUE (choir.isObject());
    choir.getDynamicObject()->setProperty ("seed", 99);
    EXPECT_EQ ((int) clip()["choir"]["seed"], 3);
    EXPECT_TRUE (clip()["group"].isVoid());
}

TEST_F (SnapshotClip, ForgetsTheResultPortraitOnlyWithoutAResult)
{
    clip();
    EXPECT_EQ (editor.portraitDrops, 1);

    placeResult (100);
    clip();
    EXPECT_EQ (editor.portraitDrops, 1);
}

TEST_F (SnapshotClip, PlaysNativelyOnlyWhileNothingElseUsesTheClip)
{
    placeResult (100);
    EXPECT_TRUE ((bool) clip()["sourcePlayable"]);
    EXPECT_TRUE ((bool) clip()["resultPlayable"]);
    EXPECT_DOUBLE_EQ ((double) clip()["sourceTuning"], (double) processor->sourceTuningSettings().amount);

    for (auto* flag : { &processor->referenceRecording, &processor->processing, &processor->recordData, &processor->microphoneRequestPending,
                        &processor->captureArmed, &processor->recordRequested })
    {
        flag->store (true);
        const auto state = clip();
        EXPECT_FALSE ((bool) state["sourcePlayable"]);
        EXPECT_FALSE ((bool) state["resultPlayable"]);
        flag->store (false);
    }

    processor->standaloneClipPlaying = true;
    EXPECT_TRUE ((bool) clip()["auditionPlaying"]);
}

//==============================================================================
// The register analysis follows the clip's source through the snapshot.
TEST_F (SnapshotClip, StartsTheRegisterAnalysisOnlyWhenTheSourceChanges)
{
    auto& analysis = *processor->sourceRegister.state;
    const auto requested = [&] { return analysis.requested.load(); };

    clip();
    const auto afterFirst = requested();
    clip();
    EXPECT_EQ (requested(), afterFirst) << "the same clip starts nothing";

    // A take under way, or one waiting for the microphone, leaves nothing to analyse.
    for (auto* flag : { &processor->recordData, &processor->microphoneRequestPending })
    {
        flag->store (true);
        const auto busy = clip()["sourceRegister"];
        EXPECT_EQ (busy["status"].toString(), "unavailable");
        EXPECT_EQ (busy["register"].toString(), "unknown");
        EXPECT_EQ ((double) busy["medianHz"], 0.0);
        EXPECT_FALSE (busy.hasProperty ("lowHz"));
        flag->store (false);
    }

    // Without a running worker a new source is uncertain at once.
    {
        const std::scoped_lock hold (analysis.mutex);
        analysis.threadStarted = false;
    }
    processor->recordBufferLen = (std::int64_t) snapshotClipRate;
    EXPECT_EQ (clip()["sourceRegister"]["status"].toString(), "uncertain");
}
} // namespace
} // namespace teqo
