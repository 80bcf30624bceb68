#include "editor/ClipViewHooks.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// A standalone clip with its source and result, at blend 1.
struct ClipViewEdits : testing::Test
{
    ClipViewEdits()
    {
        processor->prepareToPlay (44100.0, 512);
        processor->recordBufferLen = 4410;
        processor->processedBuffer = teqo::test::testSignal (2, 4410);
        processor->processedAvailable = true;
    }

    ~ClipViewEdits() override { processor->recordData = false; }

    float blend() const { return processor->parameters.getRawParameterValue ("blend")->load(); }
    size_t edits() const { return processor->undoHistory->size(); }

    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    int refreshes = 0;
    std::function<void()> refresh = [this] { ++refreshes; };
};

TEST_F (ClipViewEdits, TheComparisonAlternatesBlendZeroAndOneAsOneEditPerClick)
{
    for (const auto original : { true, false, true })
    {
        const auto generation = processor->processedGeneration.load();
        const auto editsBefore = edits();
        teqo::setClipComparison (*processor, original, refresh);

        EXPECT_EQ (blend(), original ? 0.0f : 1.0f);
        EXPECT_EQ (edits(), editsBefore + 1);
        EXPECT_EQ (processor->undoHistory->next (false)->label, "Change clip settings");
        EXPECT_EQ (processor->processedGeneration.load(), generation + 1);
        EXPECT_TRUE (processor->clipBlendResetPending.exchange (false));
    }

    EXPECT_EQ (refreshes, 3);
    EXPECT_EQ (processor->workspaceEditDepth, 0);
}

TEST_F (ClipViewEdits, ABlendMoveIsOneEditAndNothingWhileItMayNotChange)
{
    ASSERT_TRUE (teqo::setClipViewBlend (*processor, 0.25f, refresh));
    EXPECT_FLOAT_EQ (blend(), 0.25f);
    EXPECT_EQ (edits(), 1u);
    EXPECT_EQ (processor->undoHistory->next (false)->label, "Change clip blend");

    const struct
    {
        const char* name;
        std::function<void (AudioPluginAudioProcessor&)> set, reset;
    } cases[] = {
        { "armed", [] (auto& p) { p.captureArmed = true; }, [] (auto& p) { p.captureArmed = false; } },
        { "arm pending", [] (auto& p) { p.recordRequested = true; }, [] (auto& p) { p.recordRequested = false; } },
        { "recording", [] (auto& p) { p.recordData = true; }, [] (auto& p) { p.recordData = false; } },
        { "processing", [] (auto& p) { p.processing = true; }, [] (auto& p) { p.processing = false; } },
        { "microphone asked", [] (auto& p) { p.microphoneRequestPending = true; }, [] (auto& p) { p.microphoneRequestPending = false; } },
        { "no result", [] (auto& p) { p.processedAvailable = false; }, [] (auto& p) { p.processedAvailable = true; } },
        { "no source", [] (auto& p) { p.recordBufferLen = 0; }, [] (auto& p) { p.recordBufferLen = 4410; } },
        { "a staged replacement", [] (auto& p) { p.workspace.stageReplacement ("pending-clip", {}, false, "Take", "audio", {}); },
          [] (auto& p) { p.workspace.clearReplacement (false); } },
    };

    for (const auto& c : cases)
    {
        c.set (*processor);
        EXPECT_FALSE (teqo::setClipViewBlend (*processor, 0.75f, refresh)) << c.name;
        EXPECT_FLOAT_EQ (blend(), 0.25f) << c.name;
        EXPECT_EQ (edits(), 1u) << c.name;
        c.reset (*processor);
    }

    EXPECT_EQ (refreshes, 1);
    EXPECT_TRUE (teqo::clipBlendMayChange (*processor));
}
} // namespace
