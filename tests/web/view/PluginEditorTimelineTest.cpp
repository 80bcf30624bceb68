#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/web/view/EditorTestSupport.h"
#include "editor/ClipTimelineComponent.h"

// What the open editor shows of the timeline's work: the account read again after clip workers
// finished, and the message of an undo that was refused or failed.

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// The real editor as the wrappers make it, so that the processor knows it as its editor; its page
// goes to a fake service.
class PluginEditorTimeline : public ::testing::Test
{
protected:
    void SetUp() override { TEQO_REQUIRE_DISPLAY(); }

    void TearDown() override { close(); }

    AudioPluginAudioProcessorEditor& open()
    {
        editor = dynamic_cast<AudioPluginAudioProcessorEditor*> (processor->createEditorIfNeeded());

        if (editor == nullptr)
            throw std::logic_error ("the processor made no editor");

        return *editor;
    }

    void close()
    {
        delete std::exchange (editor, nullptr);
    }

    void make (Wrapper wrapper)
    {
        processor = teqo::test::makeProcessor (wrapper, false);
        processor->setAccountAccess ("singer", "token");
    }

    // How often the account was asked for again.
    std::int64_t accountRefreshes() const { return processor->account.accountState().counters->refreshGeneration.load(); }

    teqo::test::FakeService service;
    const teqo::test::ScopedServiceEnvironment environment { service };
    teqo::test::ScopedTemporaryHome home;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    AudioPluginAudioProcessorEditor* editor = nullptr;
};

TEST_F (PluginEditorTimeline, FinishedWorkersRefreshTheAccountOncePerTick)
{
    make (Wrapper::wrapperType_Standalone);
    auto& main = *processor;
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
    open();
    const auto before = accountRefreshes();

    timeline.tick();
    EXPECT_EQ (first.worker, nullptr);
    EXPECT_EQ (second.worker, nullptr);
    EXPECT_EQ (accountRefreshes(), before + 1) << "two workers dropped in one tick: one refresh";

    timeline.tick();
    EXPECT_NE (third.worker, nullptr);
    EXPECT_EQ (accountRefreshes(), before + 1) << "a running job is no reason to read the account";

    teqo::test::finishClipJob (*third.worker, "job-3", 0.8f);
    timeline.tick();
    EXPECT_EQ (accountRefreshes(), before + 2);
}

TEST_F (PluginEditorTimeline, ThePageSeesTheUndoHistoryTheBackingTrackAndFailedTunings)
{
    make (Wrapper::wrapperType_Standalone);
    auto& p = *processor;
    auto& shown = open();

    auto state = shown.workspaceSnapshot();
    EXPECT_FALSE ((bool) state["canUndo"]);
    EXPECT_FALSE ((bool) state["canRedo"]);
    EXPECT_TRUE (state["backingTrack"].hasProperty ("suggestKey")) << "the processor's backing state";
    EXPECT_FALSE ((bool) state["sourceTuning"]["failed"]);
    const auto revision = (juce::int64) state["undoRevision"];

    p.setStandaloneSessionTempo (128.0f);
    state = shown.workspaceSnapshot();
    EXPECT_TRUE ((bool) state["canUndo"]);
    EXPECT_FALSE ((bool) state["canRedo"]);

    p.requestWorkspaceUndo (false);
    state = shown.workspaceSnapshot();
    EXPECT_FALSE ((bool) state["canUndo"]);
    EXPECT_TRUE ((bool) state["canRedo"]);
    EXPECT_GT ((juce::int64) state["undoRevision"], revision);

    // A failed render of a hidden take is no failure the page shows.
    p.setRateAndBufferSizeDetails (48000.0, 128);
    p.clipPositionSampleRate = 48000.0;
    auto& take = teqo::test::recordTake (p, 0.0, 0.5, 0.1f);
    take.tuningFailed = true;
    take.hidden = true;
    EXPECT_FALSE ((bool) shown.workspaceSnapshot()["sourceTuning"]["failed"]);
    take.hidden = false;
    EXPECT_TRUE ((bool) shown.workspaceSnapshot()["sourceTuning"]["failed"]);
}

TEST_F (PluginEditorTimeline, AnUndoThatIsRefusedOrFailsSaysSoUntilTheNextTry)
{
    make (Wrapper::wrapperType_Standalone);
    auto& p = *processor;
    auto& shown = open();
    const juce::KeyPress undo ('z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress redo ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    const auto tempo = [&p] { return p.standaloneVocalLane.load().tempo; };

    p.setStandaloneSessionTempo (128.0f);

    p.recordData = true;
    EXPECT_TRUE (shown.keyPressed (undo));
    EXPECT_EQ (p.statusMessage, "Stop recording before using Undo or Redo.");
    EXPECT_EQ (tempo(), 128.0f);
    p.recordData = false;

    shown.keyPressed (undo);
    EXPECT_EQ (tempo(), 120.0f);
    EXPECT_TRUE (p.statusMessage.isEmpty()) << "the next try takes the earlier message away";

    // A message that replaced the refusal's meanwhile is not the undo's to take.
    p.recordData = true;
    shown.keyPressed (redo);
    p.statusMessage = "Processing";
    p.recordData = false;
    shown.keyPressed (redo);
    EXPECT_EQ (tempo(), 128.0f);
    EXPECT_EQ (p.statusMessage, "Processing");

    // The settings of a clip that is no take of the timeline cannot come back.
    p.beginWorkspaceEdit ("Change clip settings");
    p.cps = 3;
    p.endWorkspaceEdit();
    shown.keyPressed (undo);
    EXPECT_EQ (p.statusMessage, "This clip is no longer available.");
    EXPECT_EQ (p.cps, 3);
    EXPECT_EQ (tempo(), 128.0f) << "the failed edit stays next in line";

    // Without an editor a refusal leaves no trace.
    close();
    p.statusMessage = {};
    p.recordData = true;
    p.requestWorkspaceUndo (false);
    EXPECT_TRUE (p.statusMessage.isEmpty());
    p.recordData = false;
}

TEST_F (PluginEditorTimeline, ThePageSeesEveryAppliedFavouriteChange)
{
    make (Wrapper::wrapperType_Standalone);
    auto& shown = open();
    auto& shared = processor->catalogue.voiceCatalogue();
    ++shared.modelFavoritesRevision;
    shared.modelFavoritesSavedRequest = "request-7";

    const auto state = shown.workspaceSnapshot();
    EXPECT_EQ ((juce::int64) state["modelFavoritesRevision"], shared.modelFavoritesRevision);
    EXPECT_EQ (state["modelFavoritesSavedRequest"].toString(), "request-7");
}

// Answers the question the editor's clip timeline asks: its first button (1) or Cancel (0).
void answerTimelineQuestion (AudioPluginAudioProcessorEditor& editor, int result)
{
    auto& timeline = editor.visualiser.clipTimeline();
    ASSERT_NE (timeline.openPrompt(), nullptr);
    timeline.openPrompt()->exitModalState (result);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&timeline] { return timeline.openPrompt() == nullptr; }));
}

TEST (PluginEditorTimelineCommands, RemovingTheSelectedTakeAsksThenRemovesItAsOneUndoableEdit)
{
    TEQO_REQUIRE_DISPLAY();
    teqo::test::EditorHarness harness (Wrapper::wrapperType_Standalone);
    harness.signIn();
    auto& p = *harness.processor;
    p.setRateAndBufferSizeDetails (48000.0, 128);
    p.clipPositionSampleRate = 48000.0;
    p.sourceTuning.standaloneGlobalTuning = 0.0f;
    teqo::test::recordTake (p, 0.0, 0.5, 0.1f);
    teqo::test::recordTake (p, 1.0, 0.5, 0.2f);
    auto& shown = harness.open();
    const auto selected = p.workspace.getClipId();
    const auto shownClips = [&p] { return p.araTimelineSnapshot().clips.size(); };

    shown.removeSelectedTimelineClip ("another clip");
    EXPECT_EQ (shown.visualiser.clipTimeline().openPrompt(), nullptr) << "only the clip the page shows";

    shown.removeSelectedTimelineClip (selected);
    answerTimelineQuestion (shown, 0);
    EXPECT_EQ (shownClips(), 2u) << "Cancel keeps the take";

    shown.removeSelectedTimelineClip (selected);
    answerTimelineQuestion (shown, 1);
    EXPECT_EQ (shownClips(), 1u);
    EXPECT_TRUE ((bool) shown.workspaceSnapshot()["canUndo"]);
    EXPECT_EQ (p.undoHistory->next (false)->label, "Delete clip");

    p.requestWorkspaceUndo (false);
    EXPECT_EQ (shownClips(), 2u);
}
} // namespace
