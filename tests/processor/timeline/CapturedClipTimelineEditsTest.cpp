#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <thread>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Clip = CapturedClipTimeline::Clip;
using Range = StandaloneClipRange;

constexpr double editsRate = 48000.0;
constexpr double sampleSeconds = 1.0 / editsRate;

// Three one-second takes at 0, 2 and 4 s, the last one active.
struct ThreeClips : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, editsRate);
    CapturedClipTimeline& timeline = timelineOf (*main);
    Clip& a = recordTake (*main, 0.0, 1.0, 0.1f);
    Clip& b = recordTake (*main, 2.0, 1.0, 0.2f);
    Clip& c = recordTake (*main, 4.0, 1.0, 0.3f);

    size_t edits() const { return main->undoHistory->size(); }
};
} // namespace

TEST_F (ThreeClips, RangeEditsAreCheckedAgainstTheClipTheAudioAndTheNeighbours)
{
    const auto atA = rangeOf (a);

    const struct
    {
        const char* name;
        Range before, after;
        bool accepted;
        const char* message;
    } cases[] = {
        { "touching the next clip", atA, { 1.0, 0.0, 1.0, false }, true, "" },
        { "0.6 samples over the next clip", { 1.0, 0.0, 1.0, false }, { 1.0 + 0.6 * sampleSeconds, 0.0, 1.0, false }, false,
          "Move the clip into an empty part of the timeline." },
        { "a trim that is not marked as one", { 1.0, 0.0, 1.0, false }, { 1.0, 0.25, 0.5, false }, false, "Keep the clip within its recorded audio." },
        { "past its recorded audio", { 1.0, 0.0, 1.0, false }, { 1.0, 0.5, 0.75, true }, false, "Keep the clip within its recorded audio." },
        { "a stale drag", atA, { 0.5, 0.0, 1.0, false }, false, "The clip changed. Try the edit again." },
        { "a trim", { 1.0, 0.0, 1.0, false }, { 1.0, 0.25, 0.5, true }, true, "" },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const auto before = rangeOf (a);
        juce::String message;
        EXPECT_EQ (timeline.edit (a.sequence, k.before, k.after, message), k.accepted);
        EXPECT_EQ (message, k.message);

        if (! k.accepted)
        {
            EXPECT_EQ (rangeOf (a).start, before.start) << "a refusal changes nothing";
            EXPECT_EQ (rangeOf (a).duration, before.duration);
        }
    }

    EXPECT_DOUBLE_EQ (a.start, 1.0);
    EXPECT_DOUBLE_EQ (a.sourceStart, 0.25);
    EXPECT_TRUE (a.trimmed);
    const auto state = stateOf (a.state);
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("standaloneClipSourceStart"), 0.25);
    EXPECT_DOUBLE_EQ ((double) state.getChildWithName ("startPos").getProperty ("timeInSeconds"), 1.0);
    EXPECT_EQ ((juce::int64) state.getChildWithName ("endPos").getProperty ("timeInSamples"), (juce::int64) 72000);
    EXPECT_EQ (main->undoHistory->next (false)->label, "Trim clip");
}

TEST_F (ThreeClips, ARepeatedEditChangesNothingAndAnOpenPageGestureIsClosedFirst)
{
    main->workspaceWebEditGesture (true);
    main->cps = 7;
    const auto before = edits();

    juce::String message;
    const Range moved { 6.0, 0.0, 1.0, false };
    ASSERT_TRUE (timeline.edit (c.sequence, rangeOf (c), moved, message));
    EXPECT_EQ (main->workspaceEditDepth, 0);
    EXPECT_FALSE (main->workspaceSliderGesture);
    ASSERT_EQ (edits(), before + 2) << "the gesture's change, then the move, each an edit";
    EXPECT_EQ (main->undoHistory->next (false)->label, "Move clip");
    EXPECT_DOUBLE_EQ (main->startPos->getTimeInSeconds().orFallback (0.0), 6.0) << "the active clip moves the processor too";

    EXPECT_TRUE (timeline.edit (c.sequence, moved, moved, message));
    EXPECT_EQ (edits(), before + 2) << "a repeat records nothing";
}

TEST_F (ThreeClips, ClipsThatWaitOrAreGoneRefuseEdits)
{
    juce::String message;
    b.pendingParent = "somebody";
    EXPECT_FALSE (timeline.edit (b.sequence, rangeOf (b), { 2.5, 0.0, 1.0, false }, message));
    EXPECT_EQ (message, "Wait for this clip's processing to finish.");
    b.pendingParent = {};

    EXPECT_FALSE (timeline.edit (999, rangeOf (b), { 2.5, 0.0, 1.0, false }, message));
    EXPECT_EQ (message, "This clip is no longer available.");

    main->recordData = true;
    EXPECT_FALSE (timeline.edit (b.sequence, rangeOf (b), { 2.5, 0.0, 1.0, false }, message));
    EXPECT_EQ (message, "Stop recording before moving or trimming clips.");
    main->recordData = false;
}

//==============================================================================
TEST_F (ThreeClips, UndoOfARecordedTakeShowsWhatItReplacedAndLoadsTheLast)
{
    auto& parent = recordTake (*main, 6.0, 4.0, 0.5f);
    auto& take = recordTake (*main, 7.0, 1.0, 0.4f); // cuts the parent into two pieces
    ASSERT_TRUE (parent.hidden);
    ASSERT_EQ (main->undoHistory->next (false)->label, "Record clip");

    main->requestWorkspaceUndo (false);

    EXPECT_TRUE (take.hidden);
    EXPECT_FALSE (parent.hidden);
    EXPECT_EQ (timeline.activeClip(), &parent) << "the last clip shown again is loaded";
    EXPECT_TRUE (main->statusMessage.isEmpty());

    main->requestWorkspaceUndo (true);
    EXPECT_FALSE (take.hidden);
    EXPECT_TRUE (parent.hidden);
}

// The audio thread ends a take that reaches the next clip; the message thread finishes it a
// moment later. An undo in between must neither take effect nor drop the take's own edit.
TEST_F (ThreeClips, UndoWaitsWhileTheAudioThreadHasEndedATakeThatIsNotYetFinished)
{
    main->prepareToPlay (editsRate, 512);
    const auto before = edits();
    ASSERT_TRUE (main->beginStandaloneCapture ((std::int64_t) (1.5 * editsRate), false));

    juce::AudioBuffer<float> block (1, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 100 && ! main->standaloneStopRequested.load(); ++i)
    {
        block.clear();
        main->processBlock (block, midi);
    }

    ASSERT_TRUE (main->standaloneStopRequested.load()) << "the take reached the clip at 2 s";

    for (const auto redo : { false, true })
    {
        main->requestWorkspaceUndo (redo);
        EXPECT_EQ (edits(), before);
        EXPECT_FALSE (c.hidden) << "nothing was undone";
    }

    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! main->standaloneStopRequested.load(); }));
    timeline.saveActive();

    auto* take = timeline.activeClip();
    ASSERT_NE (take, nullptr);
    EXPECT_DOUBLE_EQ (take->start, 1.5);
    ASSERT_EQ (edits(), before + 1);
    EXPECT_EQ (main->undoHistory->next (false)->label, "Record clip");

    main->requestWorkspaceUndo (false);
    EXPECT_TRUE (take->hidden) << "the undo takes back the take, not the edit before it";
    EXPECT_FALSE (c.hidden);
}

// A plug-in's host take: the audio thread ends it when the host stops, or the host finishes it
// on its own thread (a save) before the message thread has begun its new source. The message
// thread stores the take a moment later; an undo in between must neither take effect nor leave
// the take without its own edit.
class HostTakeBeingFinished : public ::testing::TestWithParam<bool>
{
protected:
    bool savedOnAHostThread() const { return GetParam(); }
};

TEST_P (HostTakeBeingFinished, UndoAndRedoWaitUntilTheTakeIsStored)
{
    auto main = timelineOwner (Wrapper::wrapperType_VST3, editsRate);
    auto& timeline = timelineOf (*main);
    recordTake (*main, 0.0, 1.0, 0.1f);
    auto& earlier = recordTake (*main, 2.0, 1.0, 0.2f);
    const auto edits = main->undoHistory->size();

    FakePlayHead playHead;
    main->prepareToPlay (editsRate, 512);
    main->setPlayHead (&playHead);
    ASSERT_TRUE (main->prepareCaptureBuffer());
    main->captureArmed = true;

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto play = [&] (std::int64_t sample, bool playing)
    {
        HostStep step;
        step.samples = sample;
        step.playing = playing;
        playHead.position = step.toPosition();
        fillRamp (block, sample);
        main->processBlock (block, midi);
    };

    play (192000, true);

    if (savedOnAHostThread())
    {
        std::thread host ([&main]
        {
            juce::MemoryBlock saved;
            main->getStateInformation (saved);
        });
        host.join();
        ASSERT_TRUE (main->hostTakeSourcePending.load());
    }
    else
    {
        ASSERT_TRUE (runMessageLoopUntil ([&main] { return ! main->dawTakeBeginPending.load(); })) << "the take has begun";
        play (192512, true);
        play (193024, false);
        ASSERT_TRUE (main->dawTakeFinishPending.load());
    }

    ASSERT_FALSE (main->recordData.load());

    for (const auto redo : { false, true })
    {
        main->requestWorkspaceUndo (redo);
        EXPECT_FALSE (earlier.hidden) << "nothing was undone";
        EXPECT_EQ (main->undoHistory->next (false)->label, "Record clip");
    }

    ASSERT_TRUE (runMessageLoopUntil ([&] { return main->undoHistory->size() == edits + 1; })) << "the take is stored with its edit";
    auto* take = timeline.activeClip();
    ASSERT_NE (take, nullptr);
    EXPECT_DOUBLE_EQ (take->start, 4.0);
    EXPECT_EQ (take->source.read().getNumSamples(), savedOnAHostThread() ? 512 : 1024) << "the take keeps its own audio";

    main->requestWorkspaceUndo (false);
    EXPECT_TRUE (take->hidden) << "the undo takes back the take, not the edit before it";
    EXPECT_FALSE (earlier.hidden);
    main->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (PluginTimelineUndo, HostTakeBeingFinished, ::testing::Bool(),
                          [] (const auto& testInfo) { return testInfo.param ? "TheHostSavesOnItsOwnThread" : "TheHostStops"; });

TEST_F (ThreeClips, UndoOfAMoveAfterATrimKeepsTheTrim)
{
    juce::String message;
    ASSERT_TRUE (timeline.edit (a.sequence, rangeOf (a), { 1.0, 0.0, 1.0, false }, message));
    ASSERT_TRUE (timeline.edit (a.sequence, rangeOf (a), { 1.0, 0.25, 0.5, true }, message));

    // Take the move back with the trim still in place: the edit before the last.
    const auto trim = *main->undoHistory->next (false);
    main->undoHistory->advanced (false, trim.sequence);
    main->requestWorkspaceUndo (false);

    EXPECT_DOUBLE_EQ (a.start, 0.0);
    EXPECT_DOUBLE_EQ (a.sourceStart, 0.25);
    EXPECT_DOUBLE_EQ (a.duration, 0.5);
    EXPECT_TRUE (a.trimmed);
}

TEST_F (ThreeClips, HidingEveryClipStartsAnEmptySource)
{
    const auto oldId = main->workspace.getClipId();
    juce::String message;
    ASSERT_TRUE (timeline.applyUndoVisibility (juce::JSON::parse ("[\"" + a.id + "\", \"" + b.id + "\", \"" + c.id + "\"]"),
                                               juce::var (juce::Array<juce::var>()), message));

    EXPECT_EQ (timeline.activeClip(), nullptr);
    EXPECT_EQ (main->recordBufferLen.load(), 0);
    EXPECT_FALSE (main->processedAvailable.load());
    EXPECT_NE (main->workspace.getClipId(), oldId);
}

TEST_F (ThreeClips, VisibilityUndoWaitsForRunningJobsAndMissingClips)
{
    juce::String message;
    a.worker = timeline.makeWorker (a.state);
    EXPECT_FALSE (timeline.applyUndoVisibility (juce::JSON::parse ("[\"" + a.id + "\"]"), {}, message));
    EXPECT_EQ (message, "Wait for this clip's processing to finish.");
    EXPECT_FALSE (a.hidden);
    a.worker.reset();

    EXPECT_FALSE (timeline.applyUndoVisibility (juce::JSON::parse (R"(["nobody"])"), {}, message));
    EXPECT_EQ (message, "This clip is no longer available.");
}

TEST_F (ThreeClips, ASettingsUndoOfAnotherClipChangesOnlyItsStoredState)
{
    const auto edit = [&] (float blend, float tuning)
    {
        return juce::JSON::parse (R"({"voice": "Alto", "cps": 1, "blend": )" + juce::String (blend) + R"(, "standaloneClipTuning": )"
                                  + juce::String (tuning) + R"(, "workspace": {"processingMode": ""}})");
    };

    const auto activeBlend = main->parameters.getRawParameterValue ("blend")->load();
    juce::String message;
    ASSERT_TRUE (timeline.applyUndoSettings (a.id, edit (1.0f, -1.0f), edit (0.25f, 0.5f), message));

    EXPECT_FLOAT_EQ (a.blend, 0.25f);
    EXPECT_FLOAT_EQ (a.tuning.amount, 0.5f);
    const auto state = stateOf (a.state);
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("standaloneClipBlend"), 0.25);
    EXPECT_EQ (main->parameters.getRawParameterValue ("blend")->load(), activeBlend) << "the loaded clip is left alone";

    a.hidden = true;
    EXPECT_FALSE (timeline.applyUndoSettings (a.id, edit (0.25f, 0.5f), edit (1.0f, -1.0f), message));
    EXPECT_EQ (message, "This clip is no longer available.");
}

//==============================================================================
TEST (WorkspaceUndoPatch, PatchesOnlyWhatChangedAndMergesThePageObjects)
{
    const auto base = juce::JSON::parse (R"({"cps": 3, "voice": "Tenor", "workspace": {"clone": null, "presentation": {"wizard": 1, "panelOpen": true}}})");
    const auto before = juce::JSON::parse (R"({"cps": 1, "voice": "Alto", "workspace": {"clone": null, "presentation": {"wizard": 1}}})");
    const auto after = juce::JSON::parse (R"({"cps": 1, "voice": "Bass", "added": 5, "workspace": {"clone": {"id": "x"}, "presentation": {"wizard": 2}}})");

    const auto patched = WorkspaceUndoHistory::patch (workspaceJson::copy (base), before, after);

    EXPECT_EQ (patched["cps"], juce::var (3)) << "a change made since the edit stays";
    EXPECT_EQ (patched["voice"].toString(), "Bass");
    EXPECT_EQ (patched["added"], juce::var (5));
    EXPECT_EQ (patched["workspace"]["clone"]["id"].toString(), "x");
    EXPECT_EQ (patched["workspace"]["presentation"]["wizard"], juce::var (2));
    EXPECT_TRUE ((bool) patched["workspace"]["presentation"]["panelOpen"]) << "nested objects merge";
    EXPECT_TRUE (WorkspaceUndoHistory::patch (juce::var(), before, juce::var()).isObject());
}

TEST (WorkspaceUndoPatch, AStoredStateFollowsASettingsEdit)
{
    auto processor = timelineOwner (Wrapper::wrapperType_Standalone, editsRate);
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    const struct
    {
        const char* name;
        std::function<void (juce::ValueTree&)> prepare;
    } cases[] = {
        { "with a recipe", {} },
        { "without a recipe", [] (juce::ValueTree& state) { state.removeProperty ("workspace", nullptr); } },
    };

    const auto before = juce::JSON::parse (R"({"blend": 1.0, "voice": "Alto", "workspace": {"clone": null}})");
    const auto after = juce::JSON::parse (R"({"blend": 0.4, "voice": "Alto", "workspace": {"clone": {"id": "x"}}})");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = stateOf (blob);
        if (c.prepare)
            c.prepare (state);
        auto stored = processorState::encode (state);

        ASSERT_TRUE (WorkspaceUndoHistory::patchStoredState (stored, before, after));
        const auto patched = stateOf (stored);
        EXPECT_DOUBLE_EQ ((double) patched.getChildWithProperty ("id", "blend").getProperty ("value"), 0.4);
        EXPECT_DOUBLE_EQ ((double) patched.getProperty ("standaloneClipBlend"), 0.4);
        EXPECT_EQ (jsonOf (stored, "workspace")["clone"]["id"].toString(), "x");
        EXPECT_EQ (patched.getProperty ("voice").toString(), state.getProperty ("voice").toString()) << "an unchanged key is not written";
    }

    juce::MemoryBlock garbage ("not a state", 11);
    const auto copy = garbage;
    EXPECT_FALSE (WorkspaceUndoHistory::patchStoredState (garbage, before, after));
    EXPECT_EQ (garbage, copy);
}
} // namespace teqo::test
