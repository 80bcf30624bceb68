#include "editor/AudioVisualizerComponent.h"
#include "editor/ClipTimelineComponent.h"
#include "editor/StandaloneAudioFileImport.h"

#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/TestSupport.h"
#include "theme/WorkspaceTheme.h"
#include "workspace/TrustedMediaPaths.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Timeline = ClipTimelineComponent<AudioPluginAudioProcessor>;

constexpr double timelineRate = 48000.0;

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, downAt, now, 1, dragged };
}

// The framework's own order of a click at one place.
void click (juce::Component& component, juce::Point<float> at)
{
    component.mouseDown (mouseAt (component, at, at, false));
    component.mouseUp (mouseAt (component, at, at, false));
}

// A press at `from`, a drag through the middle to `to` and the release there.
void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    component.mouseDown (mouseAt (component, from, from, false));
    component.mouseDrag (mouseAt (component, (from + to) * 0.5f, from, true));
    component.mouseDrag (mouseAt (component, to, from, true));
    component.mouseUp (mouseAt (component, to, from, true));
}

// The standalone program's clip view on screen over a real processor, whose imports go through the
// real file import; it counts what reaches the editor's hooks.
struct ClipTimelineView : ::testing::Test, StandaloneImportEditor
{
    std::unique_ptr<AudioPluginAudioProcessor> processor = timelineOwner (Wrapper::wrapperType_Standalone, timelineRate);
    std::unique_ptr<AudioVisualizerComponent> view;
    int opened = 0;
    int changes = 0;

    void SetUp() override
    {
        ASSERT_TRUE (hasDisplay());
        processor->recordingLimitSeconds = 300;
        view = std::make_unique<AudioVisualizerComponent> (*processor, nullptr, false);
        view->onTimelineClipOpened = [this] { ++opened; };
        view->onTimelineChanged = [this] { ++changes; };
        view->setBounds (0, 0, 900, 220);
        view->addToDesktop (0);
        view->setVisible (true);
    }

    void TearDown() override { view.reset(); }

    Timeline& timeline() { return view->clipTimeline(); }

    void showTimeline()
    {
        view->updateAraTimeline();
        ASSERT_TRUE (timeline().isVisible());
    }

    // Two takes and an imported half-second WAV after them.
    void recordTwoTakesAndImportOne()
    {
        recordTake (*processor, 0.0, 1.0, 0.3f);
        recordTake (*processor, 2.0, 1.0, 0.4f);

        const auto bytes = encodeAudio ("wav", testSignal (1, (int) (timelineRate / 2)), timelineRate, 32);
        const auto file = audioImportFolder().getChildFile ("0123456789abcdef0123456789abcdee.wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        loadStandaloneAudioFile (*processor, *this, file, "Lead vocal.wav");
        showTimeline();
    }

    const AraTimelineClip& shown (size_t index) { return timeline().shownSnapshot().clips.at (index); }
    juce::Point<float> centreOf (size_t index) { return timeline().clipBounds (shown (index).id).getCentre(); }

    juce::Colour pixelAt (juce::Point<float> at)
    {
        const auto image = timeline().createComponentSnapshot (timeline().getLocalBounds());
        return image.getPixelAt ((int) at.x, (int) at.y);
    }

    // teqo::StandaloneImportEditor
    bool mayImportNow() const override { return true; }
    void clearAudioImportWarning() override {}
    void setNotice (const juce::String&) override {}
    void raiseImportWarning() override {}
    void repaintClipView() override {}
    void sourceReplaced() override {}
};
} // namespace

TEST_F (ClipTimelineView, ShowsTwoTakesAndAnImportAsThreeClipsWithTheirWaveforms)
{
    view->updateAraTimeline();
    EXPECT_FALSE (timeline().isVisible()) << "an empty timeline leaves the clip view as it is";

    recordTwoTakesAndImportOne();
    const auto& clips = timeline().shownSnapshot().clips;
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_EQ (clips[2].name, "Lead vocal");
    EXPECT_TRUE (clips[2].selected) << "the import is the clip in front of the user";

    // Each at its place, in order, without overlapping.
    EXPECT_NEAR (timeline().clipBounds (clips[1].id).getX(), timeline().xForSeconds (2.0), 0.5f);
    EXPECT_LT (timeline().clipBounds (clips[0].id).getRight(), timeline().clipBounds (clips[1].id).getX());
    EXPECT_LT (timeline().clipBounds (clips[1].id).getRight(), timeline().clipBounds (clips[2].id).getX() + 0.5f);
    EXPECT_TRUE (timeline().getBottom() <= view->playControl().getY()) << "the playback bar stays below the timeline";

    // The thumbnails are made in the background into the store the processor shares.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        return std::all_of (clips.begin(), clips.end(), [&] (const auto& clip) { return timeline().holdsThumbnail (clip.waveformKey); });
    }));
    EXPECT_EQ (processor->timelineWaveformCache()->entries.size(), 3u);

    // The waveform is drawn where the audio is loud, not in the quiet clip body beside it.
    const auto bounds = timeline().clipBounds (clips[0].id);
    const auto body = pixelAt ({ bounds.getCentreX(), bounds.getBottom() - 3.0f });
    const auto wave = pixelAt (bounds.getCentre());
    EXPECT_NE (wave, body);
}

TEST_F (ClipTimelineView, AClickSelectsATakeAndThePageFollows)
{
    recordTwoTakesAndImportOne();
    const auto firstId = shown (0).clipId;

    click (timeline(), centreOf (0));

    EXPECT_EQ (processor->workspace.getClipId(), firstId) << "the take is loaded";
    EXPECT_EQ (opened, 1);
    EXPECT_TRUE (shown (0).selected);
    EXPECT_FALSE (shown (2).selected);

    // While armed the selection is refused, and the reason goes to the status line.
    processor->captureArmed = true;
    click (timeline(), centreOf (1));
    EXPECT_EQ (processor->workspace.getClipId(), firstId);
    EXPECT_EQ (processor->statusMessage, "Stop recording before selecting another take.");
    EXPECT_EQ (opened, 1);
    processor->captureArmed = false;
}

TEST_F (ClipTimelineView, ADragMovesOrTrimsATakeAsOneEditThatUndoTakesBack)
{
    recordTwoTakesAndImportOne();
    const auto firstId = shown (0).id;
    const auto pixelsPerSecond = timeline().xForSeconds (1.0);

    // The first take moves half a second later, into the gap before the second.
    drag (timeline(), centreOf (0), centreOf (0) + juce::Point<float> (pixelsPerSecond * 0.5f, 0.0f));
    auto* take = timelineOf (*processor).findSequence (firstId);
    ASSERT_NE (take, nullptr);
    EXPECT_NEAR (take->start, 0.5, 0.01);
    EXPECT_EQ (processor->undoHistory->next (false)->label, "Move clip");
    EXPECT_EQ (changes, 1);

    processor->requestWorkspaceUndo (false);
    EXPECT_NEAR (take->start, 0.0, 1.0e-6) << "undo puts it back";

    // Where the button is let go decides, also past the last drag event.
    view->updateAraTimeline();
    const auto from = centreOf (0);
    timeline().mouseDown (mouseAt (timeline(), from, from, false));
    timeline().mouseDrag (mouseAt (timeline(), from + juce::Point<float> (pixelsPerSecond * 0.25f, 0.0f), from, true));
    timeline().mouseUp (mouseAt (timeline(), from + juce::Point<float> (pixelsPerSecond * 0.5f, 0.0f), from, true));
    EXPECT_NEAR (take->start, 0.5, 0.01);
    processor->requestWorkspaceUndo (false);

    // Its right edge trims it; onto the second take it is refused with the reason.
    view->updateAraTimeline();
    const auto bounds = timeline().clipBounds (firstId);
    const juce::Point<float> rightEdge { bounds.getRight() - 2.0f, bounds.getCentreY() };
    drag (timeline(), rightEdge, rightEdge - juce::Point<float> (pixelsPerSecond * 0.25f, 0.0f));
    EXPECT_NEAR (take->duration, 0.75, 0.01);
    EXPECT_TRUE (take->trimmed);
    EXPECT_EQ (processor->undoHistory->next (false)->label, "Trim clip");

    view->updateAraTimeline();
    drag (timeline(), centreOf (0), centreOf (0) + juce::Point<float> (pixelsPerSecond * 1.5f, 0.0f));
    EXPECT_NEAR (take->start, 0.0, 1.0e-6);
    EXPECT_EQ (processor->statusMessage, "Move the clip into an empty part of the timeline.");
}

TEST_F (ClipTimelineView, RemovingTheSelectedTakeAsksFirstAndUndoBringsItBack)
{
    recordTwoTakesAndImportOne();
    click (timeline(), centreOf (0));
    const auto clipId = processor->workspace.getClipId();

    EXPECT_FALSE (timeline().removeSelectedClip (shown (1).clipId)) << "only the selected take";
    ASSERT_TRUE (timeline().removeSelectedClip (clipId));
    ASSERT_NE (timeline().openPrompt(), nullptr);

    // Cancel keeps it.
    timeline().openPrompt()->exitModalState (0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return timeline().openPrompt() == nullptr; }));
    EXPECT_EQ (processor->araTimelineSnapshot().clips.size(), 3u);

    ASSERT_TRUE (timeline().removeSelectedClip (clipId));
    timeline().openPrompt()->exitModalState (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->araTimelineSnapshot().clips.size() == 2u; }));
    EXPECT_EQ (processor->undoHistory->next (false)->label, "Delete clip");
    EXPECT_EQ (timeline().shownSnapshot().clips.size(), 2u);
    EXPECT_NE (processor->workspace.getClipId(), clipId) << "another take is loaded";

    processor->requestWorkspaceUndo (false);
    const auto clips = processor->araTimelineSnapshot().clips;
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_EQ (clips[0].clipId, clipId);
}

TEST_F (ClipTimelineView, RemovingTheTakeBeingRecordedStopsItAndKeepsTheOtherClips)
{
    recordTwoTakesAndImportOne();
    click (timeline(), centreOf (0));
    const auto firstId = processor->workspace.getClipId();
    const auto lastEdit = processor->undoHistory->next (false)->label;

    processor->prepareToPlay (timelineRate, 512);
    ASSERT_TRUE (processor->beginStandaloneCapture ((std::int64_t) (6.0 * timelineRate), false));
    auto block = testSignal (processor->getTotalNumInputChannels(), 512, 0.9f);
    juce::MidiBuffer midi;

    for (int i = 0; i < 20; ++i)
    {
        auto copy = block;
        processor->processBlock (copy, midi);
    }

    view->updateAraTimeline();
    ASSERT_TRUE (shown (timeline().shownSnapshot().clips.size() - 1).live);

    // The page names the take being recorded as its clip.
    const auto takeId = processor->workspace.getClipId();
    ASSERT_TRUE (timeline().removeSelectedClip (takeId));
    timeline().openPrompt()->exitModalState (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return timeline().openPrompt() == nullptr; }));

    EXPECT_FALSE (processor->recordData.load());
    EXPECT_EQ (processor->workspace.getClipId(), firstId) << "the clip loaded before the take comes back";
    EXPECT_EQ (processor->undoHistory->next (false)->label, lastEdit) << "no take was recorded, so none is undone";

    // Later stores find nothing of the take to keep.
    const auto clips = processor->araTimelineSnapshot().clips;
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_TRUE (std::none_of (clips.begin(), clips.end(), [&] (const auto& clip) { return clip.live || clip.clipId == takeId; }));
    EXPECT_TRUE (clips[0].selected);
    EXPECT_EQ (changes, 1);
}

TEST_F (ClipTimelineView, ASeekWhilePlayingMovesTheCueAndLeavesThePlayHead)
{
    recordTwoTakesAndImportOne();
    const juce::Point<float> empty { timeline().xForSeconds (6.0), timeline().clipBounds (shown (0).id).getCentreY() };

    click (timeline(), empty);
    EXPECT_EQ (processor->standaloneTimelinePosition.load(), (std::int64_t) (6.0 * timelineRate));

    // A press held in place past the framework's click time, which it then reports as a drag.
    const juce::Point<float> held { timeline().xForSeconds (5.0), empty.y };
    timeline().mouseDown (mouseAt (timeline(), held, held, false));
    timeline().mouseUp (mouseAt (timeline(), held, held, true));
    EXPECT_EQ (processor->standaloneTimelinePosition.load(), (std::int64_t) (5.0 * timelineRate)) << "a slow click seeks too";

    processor->standaloneClipPlaying = true;
    const juce::Point<float> later { timeline().xForSeconds (7.0), empty.y };
    click (timeline(), later);
    EXPECT_EQ (processor->standaloneTimelinePosition.load(), (std::int64_t) (5.0 * timelineRate)) << "the play head plays on";
    EXPECT_EQ (processor->standaloneTimelineCue.load(), (std::int64_t) (7.0 * timelineRate));
    EXPECT_TRUE (processor->standaloneTimelineCuePending.load());
    processor->standaloneClipPlaying = false;
}

TEST_F (ClipTimelineView, ARunningTakeDrawsLiveFromThePublishedPeaks)
{
    processor->prepareToPlay (timelineRate, 512);
    ASSERT_TRUE (processor->beginStandaloneCapture (std::int64_t { 0 }, false));

    auto block = testSignal (processor->getTotalNumInputChannels(), 512, 0.9f);
    juce::MidiBuffer midi;

    for (int i = 0; i < 47; ++i)
    {
        auto copy = block;
        processor->processBlock (copy, midi);
    }

    showTimeline();
    const auto& clips = timeline().shownSnapshot().clips;
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_TRUE (clips[0].live);
    EXPECT_NEAR (timeline().liveWaveform().coveredSeconds(), 47 * 512 / timelineRate, 1.0e-9);
    EXPECT_FALSE (timeline().liveWaveform().peakPairs().empty());

    // The peaks are drawn in the recording colour over the take's paler body.
    const auto bounds = timeline().clipBounds (0);
    const juce::Point<float> middle { bounds.getCentreX(), bounds.getY() + 2.0f + (bounds.getHeight() - 4.0f + 14.0f) * 0.5f };
    EXPECT_EQ (pixelAt (middle), workspaceTheme::record);
    EXPECT_NE (pixelAt ({ bounds.getCentreX(), bounds.getBottom() - 3.0f }), workspaceTheme::record);

    processor->finishStandaloneCapture();
}

TEST_F (ClipTimelineView, ThePlacedBackingTrackShowsOnItsLaneAndIsRemovedAfterConfirmation)
{
    recordTake (*processor, 0.0, 1.0, 0.3f);
    const auto bytes = encodeAudio ("wav", testSignal (1, (int) timelineRate * 2), timelineRate, 32);
    const auto file = temporaryHome().getChildFile ("Backing.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    processor->importStandaloneBacking (file, "Backing");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->standaloneBackingAudio() != nullptr; }, 20000));

    showTimeline();
    ASSERT_TRUE (timeline().showsBacking());
    const auto lane = timeline().backingBounds();
    EXPECT_NEAR (lane.getWidth(), timeline().xForSeconds (2.0), 1.0f);
    EXPECT_GT (lane.getY(), timeline().clipBounds (shown (0).id).getBottom());

    ASSERT_TRUE (view->removeTimelineBacking());
    timeline().openPrompt()->exitModalState (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->standaloneBackingAudio() == nullptr; }));
    EXPECT_EQ (processor->undoHistory->next (false)->label, "Remove backing track");
    view->updateAraTimeline();
    EXPECT_FALSE (timeline().showsBacking());
}
} // namespace teqo::test
