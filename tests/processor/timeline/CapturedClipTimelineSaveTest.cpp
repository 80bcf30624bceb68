#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Clip = CapturedClipTimeline::Clip;
using Edit = WorkspaceUndoHistory::Edit;

struct SavingTakes : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
    CapturedClipTimeline& timeline = timelineOf (*main);

    std::vector<Clip*> visible() const
    {
        std::vector<Clip*> shown;
        for (const auto& clip : timeline.clips())
            if (! clip->hidden)
                shown.push_back (clip.get());
        return shown;
    }

    std::optional<Edit> lastEdit() const { return main->undoHistory->next (false); }

    juce::String text (const juce::var& value) const { return juce::JSON::toString (value, true); }
};
} // namespace

TEST_F (SavingTakes, ATakeInTheMiddleOfAClipCutsItIntoTwoForks)
{
    auto& parent = recordTake (*main, 0.0, 4.0, 0.1f, 0.4f);
    const auto edits = main->undoHistory->size();
    auto& take = recordTake (*main, 1.0, 1.0, 0.2f);

    EXPECT_TRUE (parent.hidden);
    EXPECT_TRUE (parent.keptForUndo);
    ASSERT_EQ (visible().size(), 3u);
    const auto* left = visible()[1];
    const auto* right = visible()[2];
    EXPECT_EQ (visible()[0], &take);

    for (const auto* piece : { left, right })
    {
        EXPECT_EQ (piece->name, parent.name);
        EXPECT_NE (piece->id, parent.id);
        EXPECT_TRUE (piece->pendingParent.isEmpty());
        EXPECT_EQ ((double) stateOf (piece->state).getChildWithName ("startPos").getProperty ("timeInSeconds"), piece->start)
            << "materialised at its place";
    }

    EXPECT_NE (left->id, right->id);
    EXPECT_DOUBLE_EQ (left->start, 0.0);
    EXPECT_DOUBLE_EQ (left->duration, 1.0);
    EXPECT_DOUBLE_EQ (right->start, 2.0);
    EXPECT_DOUBLE_EQ (right->duration, 2.0);
    EXPECT_EQ (right->source.read().getSample (0, 0), takeSample (0.1f, 96000)) << "the right piece's audio starts where it does in the clip";
    EXPECT_EQ (right->processed.read().getSample (0, 0), takeSample (0.4f, 96000));

    ASSERT_EQ (main->undoHistory->size(), edits + 1);
    EXPECT_EQ (lastEdit()->label, "Record clip");
    EXPECT_EQ (text (lastEdit()->before), "[\"" + parent.id + "\"]");
    EXPECT_EQ (text (lastEdit()->after), "[\"" + take.id + "\", \"" + left->id + "\", \"" + right->id + "\"]");
    EXPECT_TRUE (main->undoHistory->retains (parent.id)) << "one undo can bring the parent back";
}

TEST_F (SavingTakes, ACoveredClipIsHiddenAndAQuarterSampleOverlapIsNotCut)
{
    auto& covered = recordTake (*main, 1.0, 1.0, 0.1f);
    auto& cover = recordTake (*main, 1.0, 2.0, 0.2f);
    EXPECT_TRUE (covered.hidden);
    EXPECT_EQ (visible(), std::vector<Clip*> { &cover }) << "no piece of a clip covered entirely";

    auto& touching = recordTake (*main, 3.0 - 0.2 / 48000.0, 1.0, 0.3f);
    EXPECT_FALSE (cover.hidden);
    EXPECT_DOUBLE_EQ (cover.duration, 2.0);
    EXPECT_EQ (visible().size(), 2u);
    EXPECT_FALSE (touching.hidden);
}

TEST_F (SavingTakes, APieceOfAClipWhoseJobRunsWaitsForItsResult)
{
    auto& parent = recordTake (*main, 0.0, 4.0, 0.1f);
    auto worker = timeline.makeWorker (parent.state);
    ASSERT_NE (worker, nullptr);
    timeline.installActiveWorker (std::move (worker));

    recordTake (*main, 1.0, 1.0, 0.2f);

    ASSERT_EQ (visible().size(), 3u);
    EXPECT_EQ (visible()[1]->pendingParent, parent.id);
    EXPECT_DOUBLE_EQ (visible()[1]->parentOffset, 0.0);
    EXPECT_EQ (visible()[2]->pendingParent, parent.id);
    EXPECT_DOUBLE_EQ (visible()[2]->parentOffset, 2.0);
    EXPECT_NE (parent.worker, nullptr) << "the parent keeps its job";
}

TEST_F (SavingTakes, SavingDoesNothingWhileTheActiveClipsJobRuns)
{
    auto& clip = recordTake (*main, 0.0, 1.0, 0.1f);
    timeline.installActiveWorker (timeline.makeWorker (clip.state));
    const auto state = clip.state;
    main->voice = "Tenor";

    main->retainCapturedClip();
    EXPECT_EQ (clip.state, state);
}

// The clip files of a piece cannot be written: the take is dropped, the clip that was current
// comes back and the timeline stays as it was.
TEST_F (SavingTakes, AnUnwritableFolderKeepsTheTimelineAsItWas)
{
    auto& parent = recordTake (*main, 0.0, 4.0, 0.1f);
    const auto edits = main->undoHistory->size();
    timeline.clipFolder = temporaryHome().getChildFile ("in the way");
    ASSERT_TRUE (timeline.clipFolder.create().wasOk());

    main->beginWorkspaceSource (false, false);
    holdTake (*main, 1.0, 48000, 0.2f);
    const auto takeId = main->workspace.getClipId();
    main->retainCapturedClip();

    EXPECT_EQ (main->statusMessage, "Could not save the recording edit. The existing takes have been kept.");
    EXPECT_EQ (visible(), std::vector<Clip*> { &parent });
    EXPECT_TRUE (timeline.find (takeId)->hidden);
    EXPECT_EQ (timeline.activeClip(), &parent);
    EXPECT_EQ (main->workspace.getClipId(), parent.id);
    EXPECT_EQ (main->undoHistory->size(), edits) << "no edit";
}

// When the clip a take began on has been hidden meanwhile, the first visible clip is loaded, or
// none: a hidden clip never stays active.
TEST_F (SavingTakes, AnAbandonedTakeLoadsTheFirstVisibleClipOrNone)
{
    auto& covered = recordTake (*main, 0.0, 4.0, 0.1f);
    auto& origin = recordTake (*main, 10.0, 1.0, 0.2f);
    timeline.clipFolder = temporaryHome().getChildFile ("in the way");
    ASSERT_TRUE (timeline.clipFolder.create().wasOk());

    // A failed save: its take covered a clip that could not be cut.
    main->beginWorkspaceSource (false, false);
    origin.hidden = true;
    holdTake (*main, 1.0, 48000, 0.3f);
    main->retainCapturedClip();
    EXPECT_EQ (timeline.activeClip(), &covered);

    // A take without audio, with nothing visible left.
    main->beginWorkspaceSource (false, false);
    covered.hidden = true;
    main->recordBufferLen = 0;
    timeline.restoreEmptyCapture();
    EXPECT_EQ (timeline.activeClip(), nullptr);
    EXPECT_EQ (main->statusMessage, "No audio was recorded. Your clips have been kept.");
}

TEST_F (SavingTakes, AnImportIsNamedAfterItsFile)
{
    main->beginWorkspaceSource (false, false);
    holdTake (*main, 0.0, 4800, 0.1f);
    main->workspaceImportedAudio = true;
    main->userRecordingFilePath = "/imports/Lead Vocal.wav";
    main->retainCapturedClip();

    EXPECT_EQ (timeline.activeClip()->name, "Lead Vocal");
    EXPECT_TRUE (timeline.activeClip()->imported);
    EXPECT_EQ (lastEdit()->label, "Import clip");
}

// Clips kept only for undo hold at most 128 MiB: the oldest edits go first, and with them the
// clips only they kept.
TEST_F (SavingTakes, WhatUndoKeepsIsBoundedByDroppingTheOldestEdits)
{
    constexpr int fiftyMebibytes = 50 * 1024 * 1024 / 4;
    std::vector<juce::String> ids;

    for (int take = 0; take < 4; ++take)
        ids.push_back (recordTake (*main, 0.0, 0.1, 0.1f * (float) take).id);

    for (int take = 0; take < 3; ++take)
    {
        auto* clip = timeline.find (ids[(size_t) take]);
        ASSERT_TRUE (clip->hidden && clip->keptForUndo);
        clip->source = juce::AudioBuffer<float> (1, fiftyMebibytes);
    }

    ASSERT_EQ (main->undoHistory->size(), 4u);
    timeline.pruneUndoClips();

    EXPECT_EQ (timeline.find (ids[0]), nullptr);
    EXPECT_NE (timeline.find (ids[1]), nullptr);
    EXPECT_EQ (main->undoHistory->size(), 2u);

    // With every edit gone nothing keeps them: they go, and the history stays empty.
    main->undoHistory->clear();
    timeline.pruneUndoClips();
    EXPECT_EQ (timeline.clips().size(), 1u);
}

//==============================================================================
// A piece whose files could not be written is written again before the timeline is saved, and
// the status says so while that fails.
TEST_F (SavingTakes, AnUnwrittenClipIsWrittenBeforeTheTimelineIsSaved)
{
    auto& clip = recordTake (*main, 0.0, 0.5, 0.1f);
    const auto folder = timeline.clipFolder;
    timeline.clipFolder = temporaryHome().getChildFile ("in the way");
    ASSERT_TRUE (timeline.clipFolder.create().wasOk());

    EXPECT_FALSE (timeline.writeClipFiles (clip));
    EXPECT_TRUE (clip.unwritten);
    EXPECT_EQ (main->statusMessage, CapturedClipTimeline::unwrittenMessage);

    juce::MemoryBlock state;
    main->getStateInformation (state);
    EXPECT_EQ (main->statusMessage, CapturedClipTimeline::unwrittenMessage) << "still failing";

    timeline.clipFolder = folder;
    main->getStateInformation (state);
    EXPECT_FALSE (clip.unwritten);
    EXPECT_EQ (main->statusMessage, "");

    const auto saved = stateOf (state).getChildWithName ("capturedClips").getChildWithProperty ("id", clip.id);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (saved.getProperty ("state").toString()));
    const juce::File recording (stateOf (decoded).getProperty ("userRecordingFilePath").toString());
    EXPECT_EQ (recording.getParentDirectory(), folder);
    EXPECT_TRUE (recording.existsAsFile());
}

TEST_F (SavingTakes, TheSavedStateNamesEveryStandaloneTake)
{
    const auto& first = recordTake (*main, 0.0, 0.5, 0.1f);
    const auto& second = recordTake (*main, 1.0, 0.5, 0.2f);

    juce::MemoryBlock state;
    main->getStateInformation (state);
    const auto clips = stateOf (state).getChildWithName ("capturedClips");

    EXPECT_EQ ((int) clips.getProperty ("version"), 2);
    EXPECT_EQ (clips.getProperty ("selected").toString(), second.id);
    EXPECT_EQ ((juce::int64) clips.getProperty ("nextTake"), 3);
    ASSERT_EQ (clips.getNumChildren(), 2);
    EXPECT_EQ (clips.getChild (0).getProperty ("id").toString(), first.id);
    EXPECT_EQ (clips.getChild (0).getProperty ("name").toString(), "Take 1");
    EXPECT_EQ (clips.getChild (1).getProperty ("id").toString(), second.id);
    EXPECT_DOUBLE_EQ ((double) clips.getChild (1).getProperty ("start"), 1.0);
}

// Each take's blob goes in the memory block's own base-64 form, the byte count and a full stop
// before the data: the form session files check when they save the state.
TEST_F (SavingTakes, EachTakeCarriesItsBlobInTheMemoryBlockForm)
{
    const auto& take = recordTake (*main, 0.0, 0.5, 0.1f);

    juce::MemoryBlock state;
    main->getStateInformation (state);
    const auto text = stateOf (state).getChildWithName ("capturedClips").getChildWithProperty ("id", take.id).getProperty ("state").toString();

    EXPECT_TRUE (text.startsWith (juce::String ((juce::int64) take.state.getSize()) + ".")) << text.substring (0, 20);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (text));
    EXPECT_EQ (decoded, take.state);
}

// Takes of a loaded state that the timeline does not hold as clips are written again by the next
// save, beside the new ones.
TEST_F (SavingTakes, LoadedTakesSurviveTheNextSave)
{
    recordTake (*main, 0.0, 0.5, 0.1f);
    recordTake (*main, 1.0, 0.5, 0.2f);
    juce::MemoryBlock saved;
    main->getStateInformation (saved);

    auto next = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
    next->setStateInformation (saved.getData(), (int) saved.getSize());
    recordTake (*next, 2.0, 0.5, 0.3f);
    juce::MemoryBlock again;
    next->getStateInformation (again);

    const auto clips = stateOf (again).getChildWithName ("capturedClips");
    EXPECT_EQ (clips.getNumChildren(), 3);
    EXPECT_EQ (timelineOf (*next).activeClip()->name, "Take 3") << "numbered after the loaded takes";
}

//==============================================================================
// A host saves its project from its own thread while a take runs: the blob holds the finished
// take and its file, and the new source begins on the message thread afterwards, never under
// the previous clip.
TEST (HostTakeSavedOnAHostThread, KeepsTheTakeAndBeginsItsSourceOnTheMessageThread)
{
    auto main = timelineOwner (Wrapper::wrapperType_VST3, 48000.0);
    main->prepareToPlay (48000.0, 512);
    FakePlayHead playHead;
    main->setPlayHead (&playHead);
    main->recordOverExistingClips = true;
    auto& previous = recordTake (*main, 0.0, 1.0, 0.1f);
    const auto previousAudio = previous.source.sharedSamples();
    const auto previousId = previous.id;
    RecordingTakeView view;
    main->takeView = &view;

    ASSERT_TRUE (main->prepareCaptureBuffer());
    main->captureArmed = true;
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int index = 0; index < 8; ++index)
    {
        HostStep step;
        step.samples = 48000 + index * 512;
        playHead.position = step.toPosition();
        fillRamp (block, index * 512);
        main->processBlock (block, midi);
    }

    ASSERT_TRUE (main->recordData.load());
    juce::MemoryBlock blob;
    std::thread host ([&] { main->getStateInformation (blob); });
    host.join();

    const auto saved = stateOf (blob);
    const juce::File takeFile (saved.getProperty ("userRecordingFilePath").toString());
    ASSERT_TRUE (takeFile.existsAsFile());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (takeFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_GE (reader->lengthInSamples, 7 * 512) << "the whole take, written on the host's thread";

    // Before the posted begin work runs, nothing stores the take as the previous clip.
    EXPECT_TRUE (main->hostTakeSourcePending.load());
    main->retainCapturedClip();
    EXPECT_EQ (previous.source.sharedSamples(), previousAudio);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return std::count (view.calls.begin(), view.calls.end(), "takeFinished host") > 0; }));
    EXPECT_FALSE (main->hostTakeSourcePending.load());
    auto& timeline = timelineOf (*main);
    ASSERT_NE (timeline.activeClip(), nullptr);
    EXPECT_NE (timeline.activeClip()->id, previousId) << "the take is a clip of its own";
    EXPECT_EQ (timeline.activeClip()->source.read().getNumSamples(), (int) reader->lengthInSamples);
    EXPECT_EQ (timeline.find (previousId)->source.sharedSamples(), previousAudio);
    main->takeView = nullptr;
    main->setPlayHead (nullptr);
}
} // namespace teqo::test
