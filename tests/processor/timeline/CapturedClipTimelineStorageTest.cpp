#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Clip = CapturedClipTimeline::Clip;

struct TimelineStorage : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, 44100.0);
    CapturedClipTimeline& timeline = timelineOf (*main);
};
} // namespace

TEST (CapturedClipTimelineClip, StartsWithItsDefaults)
{
    const Clip clip;
    EXPECT_EQ (clip.blend, 1.0f);
    EXPECT_EQ (clip.rate, 44100.0);
    EXPECT_EQ (clip.tuning.amount, -1.0f);
    EXPECT_EQ (clip.tuning.scale, "chromatic");
    EXPECT_EQ (clip.gain.getCurrentValue(), 1.0f);
    EXPECT_EQ (clip.gain.getTargetValue(), 1.0f);
    EXPECT_FALSE (clip.gain.isSmoothing());
}

TEST_F (TimelineStorage, QueriesSkipHiddenAndUnplacedClips)
{
    EXPECT_EQ (timeline.endTime(), 0.0);
    EXPECT_TRUE (timeline.visibleIds().isArray());

    auto& first = recordTake (*main, 1.0, 0.5, 0.1f);
    auto& second = recordTake (*main, 3.0, 0.5, 0.2f);
    EXPECT_DOUBLE_EQ (timeline.endTime(), 3.5);
    EXPECT_EQ (timeline.visibleIds().size(), 2);

    second.placed = false;
    EXPECT_DOUBLE_EQ (timeline.endTime(), 1.5) << "an unplaced clip has no end on the timeline";

    first.hidden = true;
    second.hidden = true;
    EXPECT_EQ (timeline.endTime(), 0.0);
    EXPECT_TRUE (timeline.visibleIds().isArray());
    EXPECT_EQ (timeline.visibleIds().size(), 0);
    EXPECT_EQ (timeline.find (first.id), &first) << "hidden clips are found too";
    EXPECT_EQ (timeline.find ("no such clip"), nullptr);
}

TEST_F (TimelineStorage, ClipWorkersGoWithTheTimeline)
{
    recordTake (*main, 0.0, 0.5, 0.1f);
    auto made = timeline.makeWorker (timeline.activeClip()->state);
    ASSERT_NE (made, nullptr);
    const juce::WeakReference<AudioPluginAudioProcessor> worker (made.get());
    timeline.installActiveWorker (std::move (made));

    main->captureTimeline.reset();
    EXPECT_EQ (worker.get(), nullptr);
}

//==============================================================================
TEST_F (TimelineStorage, AudioAtAnotherRateIsConvertedToTheTimelinesRate)
{
    auto& clip = recordTake (*main, 0.0, 0.1, 0.1f);
    // A clip worker at 48 kHz, as one made before the device changed rate.
    auto worker = makeProcessor (Wrapper::wrapperType_Standalone, true);
    worker->clipPositionSampleRate = 48000.0;
    holdTake (*worker, 0.0, 4801, 0.3f, 0.6f);

    timeline.copyAudio (*worker, clip);

    EXPECT_EQ (clip.rate, 44100.0);
    EXPECT_EQ (clip.source.read().getNumSamples(), 4411) << "ceil (4801 x 44100 / 48000)";
    EXPECT_EQ (clip.processed.read().getNumSamples(), 4411);
}

TEST_F (TimelineStorage, OnlyTheTakesSamplesAreCopiedAndOnlyWhenTheyChanged)
{
    auto& clip = recordTake (*main, 0.0, 0.1, 0.1f);
    const auto audio = clip.source.sharedSamples();
    const auto revision = clip.audioRevision;

    main->retainCapturedClip();
    EXPECT_EQ (clip.source.sharedSamples(), audio) << "nothing changed, nothing copied";
    EXPECT_EQ (clip.audioRevision, revision);

    // A length beyond the buffer copies what the buffer holds.
    main->recordBuffer.setSize (1, 300);
    main->recordBuffer.clear();
    main->recordBufferLen = 5000;
    main->retainCapturedClip();
    EXPECT_EQ (clip.source.read().getNumSamples(), 300);
    EXPECT_GT (clip.audioRevision, revision);
}

TEST_F (TimelineStorage, ATakeNeverReachesIntoTheNextClip)
{
    recordTake (*main, 5.0, 1.0, 0.1f);
    auto& take = recordTake (*main, 3.0, 3.0, 0.2f);

    EXPECT_LE (take.duration, 2.0);
    EXPECT_EQ (timeline.visibleIds().size(), 2) << "nothing was cut";
}

TEST_F (TimelineStorage, AClipStoredWhileTheOriginalIsComparedPlaysTheOriginal)
{
    main->beginWorkspaceSource (false, false);
    holdTake (*main, 0.0, 4410, 0.1f, 0.7f);
    main->standaloneClipBlend = 0.8f;
    main->blendSilent = true;
    main->retainCapturedClip();

    const auto& clip = *timeline.activeClip();
    EXPECT_EQ (clip.blend, 0.0f);
    EXPECT_EQ (clip.gain.getCurrentValue(), 0.0f);
    EXPECT_EQ (clip.gain.getTargetValue(), 0.0f);
}

TEST_F (TimelineStorage, LoadingAClipKeepsWhatBelongsToTheProgram)
{
    auto& first = recordTake (*main, 0.0, 0.2, 0.1f);
    recordTake (*main, 1.0, 0.2, 0.2f);

    const auto job = juce::JSON::parse (juce::String (R"({"id": ")") + resultJob + R"(", "state": "succeeded", "clipId": ")"
                                        + main->workspace.getClipId() + R"(", "revision": 1})");
    main->workspace.remember (job);
    {
        const std::scoped_lock hold (main->workspace.lock);
        main->workspace.presentation = juce::JSON::parse (R"({"view": "library", "panelOpen": true})");
    }
    main->saveAraTimelineView (juce::JSON::parse (R"({"zoom": 2})"));
    const auto timelineView = juce::JSON::toString (main->savedAraTimelineView());
    main->standalonePlaybackVolume = 0.6f;
    main->recordOverExistingClips = true;
    main->standaloneClipPlaying = true;
    main->standaloneTimelinePosition = 1234;

    timeline.load (first);

    EXPECT_EQ (timeline.activeClip(), &first);
    EXPECT_EQ (main->workspace.getClipId(), first.id);
    EXPECT_EQ (main->recordBuffer.getSample (0, 5), takeSample (0.1f, 5)) << "the clip's audio, not its files";
    EXPECT_EQ (main->workspace.getPresentation()["view"].toString(), "library");
    EXPECT_EQ (juce::JSON::toString (main->savedAraTimelineView()), timelineView);
    EXPECT_EQ (main->standalonePlaybackVolume.load(), 0.6f);
    EXPECT_TRUE (main->recordOverExistingClips);
    EXPECT_TRUE (main->standaloneClipPlaying.load());
    EXPECT_EQ (main->standaloneTimelinePosition.load(), 1234);
    const auto jobs = main->workspace.savedState()["jobs"];
    ASSERT_TRUE (jobs.isArray());
    EXPECT_TRUE (std::any_of (jobs.getArray()->begin(), jobs.getArray()->end(), [] (const juce::var& listed) { return listed["id"] == resultJob; }))
        << "the jobs it listed are still listed";
}

TEST_F (TimelineStorage, AMaterialisedClipNamesItsFilesAndItsPlace)
{
    main->setRateAndBufferSizeDetails (48000.0, 128);
    main->clipPositionSampleRate = 48000.0;
    const auto start = 2.5 / 48000.0;
    ASSERT_EQ (start * 48000.0, 2.5) << "a place half a sample after a whole one";
    auto& clip = recordTake (*main, start, 0.01, 0.1f);
    clip.start = start;

    ASSERT_TRUE (timeline.materialise (clip));

    const auto state = stateOf (clip.state);
    const juce::File recording (state.getProperty ("userRecordingFilePath").toString());
    EXPECT_EQ (recording.getParentDirectory(), timeline.clipFolder);
    EXPECT_TRUE (recording.existsAsFile());
    EXPECT_EQ (clip.recordingPath, recording.getFullPathName());
    EXPECT_NEAR ((double) state.getChildWithName ("startPos").getProperty ("timeInSeconds"), start, 1.0e-15);
    EXPECT_EQ ((juce::int64) state.getChildWithName ("startPos").getProperty ("timeInSamples"), 3) << "halves away from zero";
    EXPECT_EQ ((double) state.getProperty ("standaloneClipViewDuration"), -1.0);
    EXPECT_EQ (state.getProperty ("processedFileRecovery").toString(), "null");
}

TEST (CapturedClipTimelineAudio, SlicesAndResamplesAsTheTakesNeed)
{
    juce::AudioBuffer<float> audio (2, 10);
    audio.clear();
    audio.setSample (1, 7, 0.5f);

    EXPECT_EQ (CapturedClipTimeline::slice (audio, 6, 10).getNumSamples(), 4);
    EXPECT_EQ (CapturedClipTimeline::slice (audio, 6, 10).getSample (1, 1), 0.5f);
    EXPECT_EQ (CapturedClipTimeline::slice (audio, 10, 3).getNumChannels(), 0);
    EXPECT_EQ (CapturedClipTimeline::slice (audio, 2, 0).getNumSamples(), 0);

    for (const auto& [from, to] : { std::pair { 44100.0, 44100.0 }, { 0.0, 48000.0 }, { 44100.0, -1.0 } })
    {
        auto same = audio;
        EXPECT_TRUE (CapturedClipTimeline::resample (same, from, to));
        EXPECT_EQ (same.getNumSamples(), 10);
        EXPECT_EQ (same.getSample (1, 7), 0.5f);
    }

    auto converted = audio;
    EXPECT_TRUE (CapturedClipTimeline::resample (converted, 44100.0, 48000.0));
    EXPECT_EQ (converted.getNumSamples(), 11);
    EXPECT_EQ (converted.getNumChannels(), 2);
}
} // namespace teqo::test
