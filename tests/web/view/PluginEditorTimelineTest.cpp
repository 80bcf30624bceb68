#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/web/view/EditorTestSupport.h"

// What the open editor shows of the timeline's work: the account read again after clip workers
// finished, and the message of an undo that was refused or failed.

namespace
{
using teqo::test::EditorHarness;
using Wrapper = juce::AudioProcessor::WrapperType;

class PluginEditorTimeline : public ::testing::Test
{
protected:
    void SetUp() override { TEQO_REQUIRE_DISPLAY(); }
};

int accountRefreshes (const EditorHarness& h)
{
    int count = 0;
    for (const auto& entry : *h.log)
        count += entry == "account refresh" ? 1 : 0;
    return count;
}

TEST_F (PluginEditorTimeline, FinishedWorkersRefreshTheAccountOncePerTick)
{
    EditorHarness h (Wrapper::wrapperType_Standalone);
    auto& main = *h.processor;
    main.setRateAndBufferSizeDetails (48000.0, 128);
    main.clipPositionSampleRate = 48000.0;
    main.sourceTuning.standaloneGlobalTuning = 0.0f;
    auto& timeline = teqo::test::timelineOf (main);
    auto& first = teqo::test::recordTake (main, 0.0, 0.5, 0.1f);
    auto& second = teqo::test::recordTake (main, 1.0, 0.5, 0.2f);
    auto& third = teqo::test::recordTake (main, 2.0, 0.5, 0.3f);
    teqo::test::finishClipJob (teqo::test::startClipJob (timeline, first, "job-1", 0.1f), "job-1", 0.6f);
    teqo::test::finishClipJob (teqo::test::startClipJob (timeline, second, "job-2", 0.2f), "job-2", 0.7f);
    teqo::test::startClipJob (timeline, third, "job-3", 0.3f);
    h.open();
    const auto before = accountRefreshes (h);

    timeline.tick();
    EXPECT_EQ (first.worker, nullptr);
    EXPECT_EQ (second.worker, nullptr);
    EXPECT_EQ (accountRefreshes (h), before + 1) << "two workers dropped in one tick: one refresh";

    timeline.tick();
    EXPECT_NE (third.worker, nullptr);
    EXPECT_EQ (accountRefreshes (h), before + 1) << "a running job is no reason to read the account";

    teqo::test::finishClipJob (*third.worker, "job-3", 0.8f);
    timeline.tick();
    EXPECT_EQ (accountRefreshes (h), before + 2);
}

TEST_F (PluginEditorTimeline, AnUndoThatIsRefusedOrFailsSaysSoUntilTheNextTry)
{
    EditorHarness h;
    auto& editor = h.open();
    auto& p = *h.processor;
    const juce::KeyPress undo ('z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress redo ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    const auto clip = p.workspace.getClipId();
    const auto switchClip = [&p] (const juce::String& id)
    {
        const std::scoped_lock hold (p.workspace.lock);
        p.workspace.clipId = id;
    };

    p.beginWorkspaceEdit ("Change clip settings");
    p.cps = 3;
    p.endWorkspaceEdit();

    p.recordData = true;
    EXPECT_TRUE (editor.keyPressed (undo));
    EXPECT_EQ (p.statusMessage, "Stop recording before using Undo or Redo.");
    EXPECT_EQ (p.cps, 3);
    p.recordData = false;

    switchClip ("another clip");
    editor.keyPressed (undo);
    EXPECT_EQ (p.statusMessage, "This clip is no longer available.") << "the edit's clip has gone";
    EXPECT_EQ (p.cps, 3);

    switchClip (clip);
    editor.keyPressed (undo);
    EXPECT_EQ (p.cps, 0);
    EXPECT_TRUE (p.statusMessage.isEmpty()) << "the success takes the earlier message away";

    // A message that replaced the refusal's meanwhile is not the undo's to take.
    p.recordData = true;
    editor.keyPressed (redo);
    p.statusMessage = "Processing";
    p.recordData = false;
    editor.keyPressed (redo);
    EXPECT_EQ (p.cps, 3);
    EXPECT_EQ (p.statusMessage, "Processing");

    // Without an editor a refusal leaves no trace.
    h.close();
    p.statusMessage = {};
    p.recordData = true;
    p.requestWorkspaceUndo (false);
    EXPECT_TRUE (p.statusMessage.isEmpty());
    p.recordData = false;
}
} // namespace
