#include "editor/WorkspacePageHooks.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

juce::MemoryBlock bytesOf (const std::optional<juce::WebBrowserComponent::Resource>& resource)
{
    return resource.has_value() ? juce::MemoryBlock (resource->data.data(), resource->data.size()) : juce::MemoryBlock();
}

// A standalone processor signed in as "tok", with a source of 3000 frames, a result file and a
// vocal preview made for its clip.
struct ResourceSetup
{
    ResourceSetup()
    {
        processor->prepareToPlay (44100.0, 512);

        for (int i = 0; i < sourceFrames; ++i)
            processor->recordBuffer.setSample (0, i, 0.25f);

        processor->recordBufferLen = sourceFrames;

        resultFile.replaceWithText ("result bytes");
        processor->processedRecordingFilePath.set (resultFile.getFullPathName());

        const auto now = juce::Time::currentTimeMillis();
        processor->setVocalPreviewAudio (teqo::test::testSignal (1, 4410), teqo::test::testSignal (1, 4410), (double) now + 600000.0, 44100.0);
        processor->vocalPreview.policyValidUntil = (double) now + 600000.0;
        processor->vocalPreview.token = "tok";
        processor->vocalPreview.object = juce::JSON::parse (R"({"ready": true, "resourceWet": "audio/preview-wet.wav",
                                                                "resourceDry": "audio/preview-dry.wav"})");
        processor->vocalPreview.object.getDynamicObject()->setProperty ("clipId", processor->workspace.getClipId());
    }

    ~ResourceSetup() { processor->recordData = false; }

    std::optional<juce::WebBrowserComponent::Resource> ask (const juce::String& path) const
    {
        return teqo::workspacePageResource (*processor, context, path);
    }

    static constexpr int sourceFrames = 3000;
    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    juce::File resultFile = teqo::test::temporaryHome().getChildFile ("result.wav");
    teqo::PageResourceContext context { true, "tok", "audio/result-ab12.wav", "audio/source-cd34.wav" };
};

struct PageResources : ResourceSetup, testing::Test
{
};

TEST_F (PageResources, AnswerOnlyTheSignedInAccountAndOnlyTheirOwnPaths)
{
    EXPECT_EQ (bytesOf (ask ("/audio/result-ab12.wav")).toString(), "result bytes");
    EXPECT_EQ (ask ("/audio/result-ab12.wav")->mimeType, "audio/wav");
    EXPECT_GT (bytesOf (ask ("/audio/preview-wet.wav")).getSize(), 44u);
    EXPECT_FALSE (ask ("/audio/other.wav").has_value());
    EXPECT_FALSE (ask ("audio/result-ab12.wav").has_value()) << "only under the root";

    context.accountGate = false;
    EXPECT_FALSE (ask ("/audio/result-ab12.wav").has_value()) << "signed out, or another token than the processor's";
    EXPECT_FALSE (ask ("/audio/preview-wet.wav").has_value());

    // Where the clip has no page paths (a plug-in), nothing is served.
    context = { true, "tok", {}, {} };
    EXPECT_FALSE (ask ("/").has_value());
    EXPECT_FALSE (ask ("/audio/result-ab12.wav").has_value());
}

TEST_F (PageResources, APreviewOfAnotherClipOrAccountFallsThroughToTheClipsAudio)
{
    // The preview's own paths name the result and source of this clip.
    processor->vocalPreview.object.getDynamicObject()->setProperty ("resourceWet", "audio/result-ab12.wav");
    processor->vocalPreview.object.getDynamicObject()->setProperty ("resourceDry", "audio/source-cd34.wav");
    const auto previewBytes = bytesOf (ask ("/audio/result-ab12.wav"));
    ASSERT_NE (previewBytes.toString(), "result bytes") << "the preview answers first";

    const struct
    {
        const char* name;
        std::function<void (AudioPluginAudioProcessor&)> change;
    } cases[] = {
        { "another clip", [] (auto& p) { p.vocalPreview.object.getDynamicObject()->setProperty ("clipId", "other"); } },
        { "another account", [] (auto& p) { p.vocalPreview.token = "other"; } },
        { "not ready", [] (auto& p) { p.vocalPreview.object.getDynamicObject()->setProperty ("ready", false); } },
    };

    for (const auto& c : cases)
    {
        ResourceSetup fresh;
        fresh.processor->vocalPreview.object.getDynamicObject()->setProperty ("resourceWet", "audio/result-ab12.wav");
        c.change (*fresh.processor);
        EXPECT_EQ (bytesOf (fresh.ask ("/audio/result-ab12.wav")).toString(), "result bytes") << c.name;
    }

    // A matching preview that cannot give its audio ends the request.
    processor->vocalPreview.expiresAt = 0.0;
    EXPECT_FALSE (ask ("/audio/result-ab12.wav").has_value());
}

TEST_F (PageResources, TheSourceIsA16BitWavOfTheTakeAndNothingWhileOneIsCaptured)
{
    processor->recordData = true;
    EXPECT_FALSE (ask ("/audio/source-cd34.wav").has_value());
    processor->recordData = false;

    const auto bytes = bytesOf (ask ("/audio/source-cd34.wav"));
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, sourceFrames);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ ((int) reader->numChannels, processor->recordBuffer.getNumChannels());
    EXPECT_EQ (reader->sampleRate, processor->clipPositionSampleRate);

    juce::AudioBuffer<float> read ((int) reader->numChannels, sourceFrames);
    reader->read (&read, 0, sourceFrames, 0, true, true);
    EXPECT_NEAR (read.getSample (0, sourceFrames - 1), 0.25f, 1.0e-4f);

    processor->recordBufferLen = 0;
    EXPECT_FALSE (ask ("/audio/source-cd34.wav").has_value()) << "no take";

    resultFile.deleteFile();
    EXPECT_FALSE (ask ("/audio/result-ab12.wav").has_value()) << "a result file that cannot be read";
}

//==============================================================================
struct PageAuditions : testing::Test
{
    PageAuditions() { processor->prepareToPlay (44100.0, 512); }
    ~PageAuditions() override { processor->recordData = false; }

    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
};

TEST_F (PageAuditions, AReferenceSectionPlaysOnlyAsMono44100AudioOfSevenToTwentySeconds)
{
    const struct
    {
        const char* name;
        int channels;
        int samples;
        double rate;
        bool plays;
    } cases[] = {
        { "7 s", 1, 308700, 44100.0, true },      { "20 s", 1, 882000, 44100.0, true },
        { "just short", 1, 308699, 44100.0, false }, { "just long", 1, 882001, 44100.0, false },
        { "stereo", 2, 400000, 44100.0, false },  { "48 kHz", 1, 400000, 48000.0, false },
    };

    for (const auto& c : cases)
    {
        auto audio = teqo::test::testSignal (c.channels, c.samples);
        EXPECT_EQ (teqo::startReferencePreview (*processor, std::move (audio), c.rate), c.plays) << c.name;
    }

    EXPECT_EQ (processor->workspaceJobAudition()["id"].toString(), "clone-reference");

    auto withNaN = teqo::test::testSignal (1, 400000);
    withNaN.setSample (0, 200000, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (teqo::startReferencePreview (*processor, std::move (withNaN), 44100.0));

    processor->recordData = true;
    EXPECT_FALSE (teqo::startReferencePreview (*processor, teqo::test::testSignal (1, 400000), 44100.0)) << "a take is captured";
}

TEST_F (PageAuditions, ALibraryDemoPlaysThroughThePlugInOnlyAndItsSeekClampsIntoIt)
{
    auto standalone = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    standalone->prepareToPlay (44100.0, 512);
    standalone->libraryPreviewThroughDaw = true;
    EXPECT_FALSE (teqo::startLibraryDemo (*standalone, teqo::test::testSignal (2, 88200), 44100.0, "d1", 0.0, true));

    EXPECT_FALSE (teqo::startLibraryDemo (*processor, teqo::test::testSignal (2, 88200), 44100.0, "d1", 0.0, true))
        << "the setting is off";
    processor->libraryPreviewThroughDaw = true;
    ASSERT_TRUE (teqo::startLibraryDemo (*processor, teqo::test::testSignal (2, 88200), 44100.0, "d1", 0.0, true));

    const auto position = [this] { return (double) processor->workspaceJobAudition()["positionSeconds"]; };

    teqo::seekLibraryDemo (*processor, "d1", 1.5);
    EXPECT_DOUBLE_EQ (position(), 1.5);
    teqo::seekLibraryDemo (*processor, "d1", 60.0);
    EXPECT_DOUBLE_EQ (position(), 2.0) << "clamped to the item";
    teqo::seekLibraryDemo (*processor, "d1", std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (position(), 2.0);
    teqo::seekLibraryDemo (*processor, "d2", 0.5);
    EXPECT_DOUBLE_EQ (position(), 2.0) << "another demo";
    teqo::seekLibraryDemo (*processor, "d1", -3.0);
    EXPECT_DOUBLE_EQ (position(), 0.0);
}

TEST_F (PageAuditions, AReferenceInputRequestIsRefusedOrSilencesEverythingFirst)
{
    juce::StringArray answers;
    const auto record = [&answers] (juce::Result result, juce::AudioDeviceManager*) { answers.add (result.getErrorMessage()); };
    int requests = 0;
    const teqo::ReferenceInputRequest request = [&] (AudioPluginAudioProcessor&, std::function<bool()> stillWanted,
                                                     teqo::ReferenceInputResult onResult)
    {
        ++requests;
        EXPECT_TRUE (stillWanted());
        onResult (juce::Result::ok(), nullptr);
    };

    teqo::requestReferenceInput (*processor, false, request, [] { return true; }, record);
    EXPECT_EQ (answers, juce::StringArray { teqo::referenceRecordingBusyMessage });
    EXPECT_EQ (requests, 0);

    processor->libraryPreviewThroughDaw = true;
    ASSERT_TRUE (teqo::startLibraryDemo (*processor, teqo::test::testSignal (1, 88200), 44100.0, "d1", 0.0, true));
    ASSERT_TRUE ((bool) processor->workspaceJobAudition()["playing"]);

    teqo::requestReferenceInput (*processor, true, request, [] { return true; }, record);
    EXPECT_EQ (requests, 1);
    EXPECT_EQ (answers[1], "");
    EXPECT_FALSE ((bool) processor->workspaceJobAudition()["playing"]) << "the demo fell silent";

    teqo::requestReferenceInput (*processor, true, {}, [] { return true; }, record);
    EXPECT_EQ (answers[2], "Open the standalone app to record from your microphone.") << "no microphone outside the standalone program";
}
} // namespace
