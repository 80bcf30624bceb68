#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

juce::AudioBuffer<float> constantBuffer (int channels, int frames, float value)
{
    return teqo::test::makeBuffer (channels, frames, [value] (int, int) { return value; });
}

float firstSampleAfterBlock (AudioPluginAudioProcessor& processor, float input)
{
    auto block = constantBuffer (2, 256, input);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    return block.getSample (1, 255);
}

TEST (PluginProcessorAuditions, APreviewReplacesTheHostsAudioAtThePlaybackVolume)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->prepareToPlay (48000.0, 256);

    ASSERT_TRUE (processor->startPreviewAudio (constantBuffer (1, 4800, 0.5f), 48000.0, "library-demo:voice-7", 0.0, true));
    EXPECT_FLOAT_EQ (firstSampleAfterBlock (*processor, 0.9f), 0.5f * 0.25f);
    EXPECT_EQ (processor->workspaceJobAudition()["id"].toString(), "library-demo:voice-7");

    // The preview stops with a take: the input passes again.
    processor->recordRequested.store (true);
    EXPECT_FLOAT_EQ (firstSampleAfterBlock (*processor, 0.9f), 0.9f);
    processor->recordRequested.store (false);

    processor->pauseLibraryDemo ("");
    EXPECT_FALSE ((bool) processor->workspaceJobAudition()["playing"]);
    EXPECT_FLOAT_EQ (firstSampleAfterBlock (*processor, 0.9f), 0.9f);
}

TEST (PluginProcessorAuditions, AHeldInputRefusesPreviews)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->prepareToPlay (48000.0, 256);
    processor->captureBlocked.store (true);

    EXPECT_FALSE (processor->startPreviewAudio (constantBuffer (1, 4800, 0.5f), 48000.0, "clone-reference", 0.0, true));
    EXPECT_EQ (processor->workspaceJobAudition()["id"].toString(), "");
}

class JobAudition : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto wav = teqo::test::encodeAudio ("wav", constantBuffer (2, 9600, 0.5f), 48000.0, 16);
        ASSERT_TRUE (resultFile.getFile().replaceWithData (wav.getData(), wav.getSize()));

        auto* record = new juce::DynamicObject();
        record->setProperty ("resultPath", resultFile.getFile().getFullPathName());
        processor->workspace.rememberLocalResult ("job-1", juce::var (record));
        processor->prepareToPlay (48000.0, 256);
    }

    juce::TemporaryFile resultFile { ".wav" };
    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
};

TEST_F (JobAudition, PlaysTheResultFileInTheStandaloneProgram)
{
    ASSERT_TRUE (processor->auditionWorkspaceJob ("job-1"));
    // The standalone output stage scales it by the playback volume, 0.25 by default.
    EXPECT_FLOAT_EQ (firstSampleAfterBlock (*processor, 0.0f), 0.5f * 0.25f);

    const auto status = processor->workspaceJobAudition();
    EXPECT_EQ (status["id"].toString(), "job-1");
    EXPECT_TRUE ((bool) status["playing"]);
    EXPECT_DOUBLE_EQ ((double) status["positionSeconds"], 256.0 / 48000.0);
    EXPECT_DOUBLE_EQ ((double) status["durationSeconds"], 0.2);

    // A new device rate stops the audition and starts it over.
    processor->prepareToPlay (44100.0, 256);
    EXPECT_FALSE ((bool) processor->workspaceJobAudition()["playing"]);
    EXPECT_DOUBLE_EQ ((double) processor->workspaceJobAudition()["positionSeconds"], 0.0);
}

TEST_F (JobAudition, IsRefusedWithoutItsFileOrWhileBusy)
{
    EXPECT_FALSE (processor->auditionWorkspaceJob ("unknown-job"));

    processor->processing.store (true);
    EXPECT_FALSE (processor->auditionWorkspaceJob ("job-1"));
    processor->processing.store (false);

    ASSERT_TRUE (resultFile.getFile().deleteFile());
    EXPECT_FALSE (processor->auditionWorkspaceJob ("job-1"));
    EXPECT_FLOAT_EQ (firstSampleAfterBlock (*processor, 0.0f), 0.0f);
}

TEST_F (JobAudition, IsTheStandaloneProgramsAlone)
{
    auto plugIn = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    plugIn->workspace.rememberLocalResult ("job-1", processor->workspaceJobClip ("job-1"));
    EXPECT_FALSE (plugIn->auditionWorkspaceJob ("job-1"));
}
} // namespace
