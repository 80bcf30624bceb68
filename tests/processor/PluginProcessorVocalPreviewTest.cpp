#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// A plug-in processor with a usable preview whose wet audio is a unit impulse and whose dry
// audio is constant 0.25, made at `previewRate`; the take began at host sample 1000.
std::unique_ptr<AudioPluginAudioProcessor> withPreview (Wrapper wrapper, double previewRate = 44100.0)
{
    auto processor = teqo::test::makeProcessor (wrapper, false);
    processor->prepareToPlay (44100.0, 512);

    const auto later = teqo::VocalPreview::wallClockMilliseconds() + 3'600'000.0;
    auto wet = teqo::test::makeBuffer (1, 44100, [] (int, int frame) { return frame == 0 ? 1.0f : 0.0f; });
    processor->setVocalPreviewAudio (teqo::test::makeBuffer (1, 44100, [] (int, int) { return 0.25f; }), std::move (wet), later, previewRate);
    processor->vocalPreview.policyValidUntil.store (later);

    auto* page = processor->vocalPreview.object.getDynamicObject();
    page->setProperty ("enabled", true);
    page->setProperty ("eligible", true);
    page->setProperty ("start", 2.5);

    juce::AudioPlayHead::PositionInfo takeStart;
    takeStart.setTimeInSamples (1000);
    processor->startPos = takeStart;
    return processor;
}

TEST (PluginProcessorVocalPreview, FollowingPlacesThePreviewAtItsStartAfterTheTake)
{
    auto processor = withPreview (Wrapper::wrapperType_VST3);
    processor->setVocalPreviewFollowDaw (true, false);
    ASSERT_TRUE (processor->vocalPreview.following.load());

    teqo::test::FakePlayHead playHead;
    processor->setPlayHead (&playHead);
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setTimeInSamples (1000 + 110250 - 10); // 2.5 s at 44100 Hz after the take began
    playHead.position = position;

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);

    EXPECT_FLOAT_EQ (block.getSample (0, 10), 1.0f);
    EXPECT_FLOAT_EQ (block.getSample (1, 10), 1.0f);
    EXPECT_FLOAT_EQ (block.getMagnitude (0, 0, 10), 0.0f);
    EXPECT_FLOAT_EQ (block.getMagnitude (0, 11, 501), 0.0f);

    processor->setVocalPreviewFollowDaw (false, false);
    EXPECT_FALSE (processor->vocalPreview.following.load());
}

struct RefusedFollow
{
    const char* name;
    Wrapper wrapper;
    double previewRate;
    std::function<void (AudioPluginAudioProcessor&)> change;
};

void PrintTo (const RefusedFollow& c, std::ostream* os) { *os << c.name; }

class VocalPreviewFollowRefused : public testing::TestWithParam<RefusedFollow>
{
};

TEST_P (VocalPreviewFollowRefused, LeavesFollowingOff)
{
    const auto& c = GetParam();
    auto processor = withPreview (c.wrapper, c.previewRate);
    c.change (*processor);
    processor->setVocalPreviewFollowDaw (true, false);
    EXPECT_FALSE (processor->vocalPreview.following.load());
}

INSTANTIATE_TEST_SUITE_P (
    Table, VocalPreviewFollowRefused,
    testing::Values (
        RefusedFollow { "StandaloneProgram", Wrapper::wrapperType_Standalone, 44100.0, [] (auto&) {} },
        RefusedFollow { "PreviewAtAnotherRate", Wrapper::wrapperType_VST3, 48000.0, [] (auto&) {} },
        RefusedFollow { "NoTakePosition", Wrapper::wrapperType_VST3, 44100.0, [] (auto& p) { p.startPos.reset(); } },
        RefusedFollow { "PreviewsDisabled", Wrapper::wrapperType_VST3, 44100.0,
                        [] (auto& p) { p.vocalPreview.object.getDynamicObject()->setProperty ("enabled", false); } },
        RefusedFollow { "NotEligible", Wrapper::wrapperType_VST3, 44100.0,
                        [] (auto& p) { p.vocalPreview.object.getDynamicObject()->removeProperty ("eligible"); } },
        RefusedFollow { "JobRunning", Wrapper::wrapperType_VST3, 44100.0, [] (auto& p) { p.processing.store (true); } },
        RefusedFollow { "Expired", Wrapper::wrapperType_VST3, 44100.0, [] (auto& p) { p.vocalPreview.expiresAt.store (1.0); } }),
    [] (const testing::TestParamInfo<RefusedFollow>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (PluginProcessorVocalPreview, AnAuditionPlaysTheChosenAudioAndClearingStopsIt)
{
    auto processor = withPreview (Wrapper::wrapperType_VST3);
    processor->auditionVocalPreview (true);
    EXPECT_EQ (processor->workspaceJobAudition()["id"].toString(), "vocal-preview");
    EXPECT_TRUE (processor->vocalPreview.playsDry.load());

    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);
    EXPECT_FLOAT_EQ (block.getSample (0, 63), 0.25f * 0.25f);

    processor->clearVocalPreview();
    EXPECT_EQ (processor->workspaceJobAudition()["id"].toString(), "");
    EXPECT_FALSE (processor->auditions.playing.load());
    EXPECT_TRUE (processor->vocalPreviewAudio (false).isEmpty());
}

TEST (PluginProcessorVocalPreview, ClearingLeavesAnotherAuditionAlone)
{
    auto processor = withPreview (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (processor->startPreviewAudio (teqo::test::makeBuffer (1, 4410, [] (int, int) { return 0.5f; }), 44100.0,
                                               "library-demo:voice-7", 0.0, true));
    processor->clearVocalPreview();

    const auto status = processor->workspaceJobAudition();
    EXPECT_EQ (status["id"].toString(), "library-demo:voice-7");
    EXPECT_TRUE ((bool) status["playing"]);
}

TEST (PluginProcessorVocalPreview, PausingMarksThePagesPlayerStopped)
{
    auto processor = withPreview (Wrapper::wrapperType_VST3);
    processor->vocalPreview.object.getDynamicObject()->setProperty ("browserPlaying", true);
    processor->auditionVocalPreview (false);
    processor->pauseVocalPreview();

    EXPECT_FALSE ((bool) processor->vocalPreview.object["browserPlaying"]);
    EXPECT_FALSE ((bool) processor->workspaceJobAudition()["playing"]);
}
} // namespace
