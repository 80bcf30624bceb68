#include "editor/AudioVisualizerComponent.h"
#include "editor/ClipViewHooks.h"
#include "platform/WorkspaceFileDrop.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

TEST (WaveformReduction, KeepsEachColumnsLowestAndHighestSampleOverAllChannels)
{
    juce::AudioBuffer<float> audio (2, 8);
    audio.clear();
    const float left[] { 0.1f, -0.2f, 0.3f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.9f };
    const float right[] { 0.0f, 0.0f, -0.5f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f, -0.1f, 0.0f };
    audio.copyFrom (0, 0, left, 8);
    audio.copyFrom (1, 0, right, 8);

    const auto peaks = teqo::reduceWaveform (audio, 0, 8, 4);
    EXPECT_EQ (peaks.minimum, (std::vector<float> { -0.2f, -0.5f, 0.0f, -0.1f }));
    EXPECT_EQ (peaks.maximum, (std::vector<float> { 0.1f, 0.3f, 0.0f, 0.9f }));

    // A range past the buffer is cut to it; nothing to reduce gives no columns.
    EXPECT_EQ (teqo::reduceWaveform (audio, 6, 100, 2).maximum, (std::vector<float> { 0.0f, 0.9f }));
    EXPECT_EQ (teqo::reduceWaveform (audio, 8, 4, 4).columns(), 0);
    EXPECT_EQ (teqo::reduceWaveform (audio, 0, 8, 0).columns(), 0);
}

class ClipView : public ::testing::Test
{
protected:
    void make (Wrapper wrapper)
    {
        // The view goes first: its reduction reads the processor it was made for.
        view.reset();
        processor = teqo::test::makeProcessor (wrapper, false);
        view = std::make_unique<AudioVisualizerComponent> (*processor, nullptr, false);
        view->setSize (300, 120);
    }

    juce::File audioFile()
    {
        const auto file = teqo::test::temporaryHome().getChildFile ("take.wav");
        file.replaceWithText ("not read here");
        return file;
    }

    void TearDown() override { view.reset(); }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioVisualizerComponent> view;
};

TEST_F (ClipView, TakesAnAudioFileOnlyWhileTheImportHookIsSetAndTheDrawerIsClosed)
{
    make (Wrapper::wrapperType_Standalone);
    const juce::StringArray files { audioFile().getFullPathName(), "/no/such/file.txt" };

    EXPECT_FALSE (view->isInterestedInFileDrag (files));

    juce::Array<juce::File> imported;
    auto drawerShowing = false;
    view->importAudioFile = [&] (const juce::File& file) { imported.add (file); };
    view->isDrawerShowing = [&] { return drawerShowing; };

    EXPECT_TRUE (view->isInterestedInFileDrag (files));
    EXPECT_FALSE (view->isInterestedInFileDrag ({ "/no/such/file.txt" }));

    drawerShowing = true;
    view->filesDropped (files, 10, 10);
    EXPECT_TRUE (imported.isEmpty());

    drawerShowing = false;
    view->filesDropped (files, 10, 10);
    EXPECT_EQ (imported, juce::Array<juce::File> { audioFile() });
}

TEST_F (ClipView, ThePlaybackBarShowsWhatTheClipHasAndReportsItsButtons)
{
    make (Wrapper::wrapperType_VST3);
    view->updatePlaybackSelector();
    EXPECT_FALSE (view->exportControl().isVisible()) << "no export hook";
    EXPECT_FALSE (view->playbackSelector().isVisible()) << "no result to blend";

    int exports = 0;
    std::vector<bool> comparisons;
    view->onExport = [&exports] { ++exports; };
    view->setComparisonOriginal = [&comparisons] (bool original) { comparisons.push_back (original); };
    processor->processedBuffer.setSize (1, 64);
    processor->processedAvailable = true;
    view->updatePlaybackSelector();

    EXPECT_TRUE (view->exportControl().isVisible());
    EXPECT_TRUE (view->comparisonControl().isVisible());
    EXPECT_FALSE (view->comparisonControl().getToggleState()) << "blend 1: the transformed audio";
    EXPECT_FALSE (view->playbackSelector().isEnabled()) << "no source under the result";
    EXPECT_TRUE (view->exportControl().getBounds().getBottom() <= view->getHeight());

    view->exportControl().triggerClick();
    view->comparisonControl().triggerClick();
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return exports == 1 && comparisons.size() == 1; }, 2000));
    EXPECT_EQ (comparisons, std::vector<bool> { true }) << "the transformed audio is heard, so the original is asked for";
}

TEST_F (ClipView, ThePlayButtonStartsAndStopsStandalonePlaybackOnly)
{
    make (Wrapper::wrapperType_VST3);
    view->updatePlaybackSelector();
    EXPECT_FALSE (view->playControl().isVisible()) << "the host's transport plays a plug-in";

    make (Wrapper::wrapperType_Standalone);
    int toggles = 0;
    view->onPlaybackToggled = [&toggles] { ++toggles; };
    view->updatePlaybackSelector();
    ASSERT_TRUE (view->playControl().isVisible());
    EXPECT_TRUE (view->playControl().isEnabled());
    EXPECT_FALSE (view->playControl().isPlaying());

    view->playControl().triggerClick();
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return toggles == 1; }, 2000));
    EXPECT_TRUE (processor->standaloneClipPlaying.load());
    EXPECT_TRUE (view->playControl().isPlaying());
    EXPECT_EQ (view->playControl().getTitle(), "Pause clip");

    // Playback may end without the button; the view notices.
    processor->standaloneClipPlaying = false;
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! view->playControl().isPlaying(); }, 2000));

    view->playControl().triggerClick();
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return toggles == 2; }, 2000));
    EXPECT_TRUE (processor->standaloneClipPlaying.load());
    view->playControl().triggerClick();
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return toggles == 3; }, 2000));
    EXPECT_FALSE (processor->standaloneClipPlaying.load()) << "a second click pauses";

    // Nothing may start while a take records or the editor locks the transport.
    for (auto* flag : { &processor->recordData, &processor->standaloneTransportLocked })
    {
        *flag = true;
        view->updatePlaybackSelector();
        EXPECT_FALSE (view->playControl().isEnabled());
        *flag = false;
    }
}

// Counts the host gestures of the processor's parameters.
struct HostGestures final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int begins = 0, ends = 0;
};

TEST_F (ClipView, ABlendDragIsOneEditAndOneHostGesture)
{
    make (Wrapper::wrapperType_Standalone);
    {
        // The view's waveform reduction may be reading the buffers on its pool already.
        const std::scoped_lock lock (processor->processorMutex);
        processor->recordBuffer.setSize (1, 64);
        processor->recordBuffer.clear();
        processor->recordBufferLen = 64;
        processor->processedBuffer.setSize (1, 64);
        processor->processedAvailable = true;
    }
    int dragsEnded = 0;
    view->setClipBlend = [this] (float blend) { teqo::setClipViewBlend (*processor, blend, nullptr); };
    view->onBlendGestureEnded = [&dragsEnded] { ++dragsEnded; };
    const auto edits = processor->undoHistory->size();
    auto& selector = view->playbackSelector();
    HostGestures gestures;
    processor->addListener (&gestures);

    selector.onBlendGesture (true);
    for (const auto blend : { 0.8f, 0.5f, 0.3f })
        selector.onBlendChanged (blend);
    selector.onBlendGesture (false);

    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (processor->undoHistory->size(), edits + 1);
    EXPECT_EQ (processor->undoHistory->next (false)->label, "Change clip blend");
    EXPECT_FLOAT_EQ (processor->standaloneClipBlend.load(), 0.3f);
    EXPECT_EQ (dragsEnded, 1);
    EXPECT_FALSE (processor->blendGestureOpen);

    // A drag while a job runs opens nothing; its end is still reported.
    processor->processing = true;
    selector.onBlendGesture (true);
    EXPECT_FALSE (processor->blendGestureOpen);
    selector.onBlendGesture (false);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (dragsEnded, 2);
    EXPECT_EQ (processor->workspaceEditDepth, 0);
    processor->processing = false;

    // A view that goes during a drag closes it.
    selector.onBlendGesture (true);
    EXPECT_TRUE (processor->blendGestureOpen);
    view.reset();
    EXPECT_FALSE (processor->blendGestureOpen);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_EQ (processor->workspaceEditDepth, 0);
    processor->removeListener (&gestures);
}

TEST_F (ClipView, MayImportOnlyInTheStandaloneProgramWithNothingUnderWay)
{
    struct Case
    {
        const char* name;
        Wrapper wrapper;
        std::function<void (AudioPluginAudioProcessor&)> change;
        bool hook;
        bool allowed;
    };

    const auto nothing = [] (AudioPluginAudioProcessor&) {};

    const Case cases[] {
        { "standalone, idle", Wrapper::wrapperType_Standalone, nothing, true, true },
        { "standalone main while processing", Wrapper::wrapperType_Standalone, [] (auto& p) { p.processing = true; }, true, true },
        { "recording", Wrapper::wrapperType_Standalone, [] (auto& p) { p.recordData = true; }, true, false },
        { "armed", Wrapper::wrapperType_Standalone, [] (auto& p) { p.captureArmed = true; }, true, false },
        { "a take starting", Wrapper::wrapperType_Standalone, [] (auto& p) { p.standaloneRecordStarting = true; }, true, false },
        { "waiting for the microphone", Wrapper::wrapperType_Standalone, [] (auto& p) { p.microphoneRequestPending = true; }, true, false },
        { "no import hook", Wrapper::wrapperType_Standalone, nothing, false, false },
        { "the plug-in", Wrapper::wrapperType_VST3, nothing, true, false },
    };

    for (const auto& c : cases)
    {
        make (c.wrapper);
        c.change (*processor);

        if (c.hook)
            view->importAudioFile = [] (const juce::File&) {};

        EXPECT_EQ (view->canImportAudioFile(), c.allowed) << c.name;
        processor->recordData = false;
    }
}

TEST_F (ClipView, ASelectedClipIsNamedSoAndAClickOnTheClipGoesToTheEditor)
{
    make (Wrapper::wrapperType_Standalone);
    EXPECT_EQ (view->getTitle(), "Audio visualizer");

    view->setClipSelected (true);
    EXPECT_EQ (view->getTitle(), "Selected audio clip");
    view->setClipSelected (false);
    EXPECT_EQ (view->getTitle(), "Audio visualizer");

    auto clicks = 0;
    view->onClipClicked = [&] { ++clicks; };
    EXPECT_FALSE (view->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    processor->recordBufferLen = 100;
    EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (clicks, 1);
}

TEST_F (ClipView, ReducedMotionSettlesTheProcessingGlowAtOnce)
{
    make (Wrapper::wrapperType_Standalone);
    processor->processing = true;

    view->updateAnimation();
    EXPECT_GT (view->shownProcessingGlow(), 0.0);
    EXPECT_LT (view->shownProcessingGlow(), 1.0);

    view->setReducedMotion (true);
    EXPECT_EQ (view->shownProcessingGlow(), 1.0);
    EXPECT_TRUE (view->reducedMotionPreference());

    processor->processing = false;
    view->updateAnimation();
    EXPECT_EQ (view->shownProcessingGlow(), 0.0);
}

TEST_F (ClipView, ReducesTheRecordedSourceOnItsOwnThreadAndNotWhileATakeIsCaptured)
{
    make (Wrapper::wrapperType_Standalone);

    for (int i = 0; i < 4410; ++i)
        processor->recordBuffer.setSample (0, i, i < 2205 ? 0.5f : -0.25f);

    processor->recordData = true;
    processor->recordBufferLen = 4410;
    const auto before = view->getReductionCount();
    view->updateWaveformCache (true);
    EXPECT_EQ (view->getReductionCount(), before);

    processor->recordData = false;
    view->updateWaveformCache (false);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([this] { return view->getWaveform().columns() > 0; }));

    const auto& peaks = view->getWaveform();
    EXPECT_EQ (peaks.columns(), 300 - 18);
    EXPECT_EQ (peaks.maximum.front(), 0.5f);
    EXPECT_EQ (peaks.minimum.back(), -0.25f);

    // The same audio again asks for nothing new.
    const auto reductions = view->getReductionCount();
    view->updateWaveformCache (false);
    EXPECT_EQ (view->getReductionCount(), reductions);
}
} // namespace

namespace
{
// The clip view where the editor has it: inside a window on screen, away from its corner.
struct ClipViewOnScreen : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (teqo::test::hasDisplay());
        processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
        view = std::make_unique<AudioVisualizerComponent> (*processor, nullptr, false);
        view->importAudioFile = [this] (const juce::File& file) { imported.add (file); };
        window.setSize (500, 300);
        window.addAndMakeVisible (*view);
        view->setBounds (50, 40, 300, 120);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        view.reset();
        window.removeFromDesktop();
    }

    teqo::ReferenceDropView* dropView()
    {
        for (auto* child : window.getChildren())
            if (auto* drop = dynamic_cast<teqo::ReferenceDropView*> (child))
                return drop;

        return nullptr;
    }

    juce::ComponentPeer::DragInfo dragOf (const juce::File& file)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = { file.getFullPathName() };
        info.position = view->getBounds().getCentre();
        return info;
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioVisualizerComponent> view;
    juce::Component window;
    juce::Array<juce::File> imported;
};

TEST_F (ClipViewOnScreen, TheNativeDropViewCoversTheViewTakesFilesWhileAnImportMayStartAndLeavesWithIt)
{
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return view->isNativeFileDropAttached(); }));
    auto* drop = dropView();
    ASSERT_NE (drop, nullptr);
    EXPECT_TRUE (drop->isVisible());
    EXPECT_EQ (drop->getBounds(), view->getBounds());
    EXPECT_EQ (window.getChildren().indexOf (drop), window.getChildren().indexOf (view.get()) + 1) << "directly over the view";

    // What opens over the view later (a drawer, a prompt) stays over the drop view too.
    juce::Component cover;
    window.addAndMakeVisible (cover);
    view->updateNativeFileDrop();
    EXPECT_EQ (window.getChildren().getLast(), &cover);
    EXPECT_EQ (window.getChildren().indexOf (drop), window.getChildren().indexOf (view.get()) + 1);
    window.removeChildComponent (&cover);

    // It follows the view when the layout moves it.
    view->setBounds (60, 30, 320, 140);
    EXPECT_EQ (drop->getBounds(), view->getBounds());

    const auto file = teqo::test::temporaryHome().getChildFile ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("not read here"));
    auto& peer = *window.getPeer();

    EXPECT_TRUE (peer.handleDragMove (dragOf (file)));
    EXPECT_TRUE (view->isFileDragHovering());
    EXPECT_TRUE (peer.handleDragDrop (dragOf (file)));
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! imported.isEmpty(); }));
    EXPECT_EQ (imported, juce::Array<juce::File> { file });
    EXPECT_FALSE (view->isFileDragHovering());

    // Presses reach the view as if the drop view were not there; the view hands its drags on.
    const auto centre = view->getBounds().getCentre();
    EXPECT_NE (window.getComponentAt (centre), drop);

    // A take under way closes it to drops until the take has ended.
    processor->captureArmed = true;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! drop->isVisible(); }));
    processor->captureArmed = false;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return drop->isVisible(); }));

    view->setVisible (false);
    EXPECT_FALSE (view->isNativeFileDropAttached());
    EXPECT_EQ (dropView(), nullptr);

    view->setVisible (true);
    EXPECT_TRUE (view->isNativeFileDropAttached());

    // The view takes its drop view with it.
    view.reset();
    EXPECT_EQ (dropView(), nullptr);
}
} // namespace
