#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/processor/ara/SynchronizerTestSupport.h"
#include "tests/support/SimulatedAraHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace teqo::test
{
namespace
{
TEST_F (ClipSynchronizer, BindingThroughTheHostGivesTheRealSynchronizer)
{
    EXPECT_EQ (sync.documentController(), &host.controller());
    EXPECT_EQ (host.controller().synchronizerRegistry.count (&sync), 1u);
    EXPECT_EQ (processor.araTimelineViewShare, &sync);
    EXPECT_TRUE (sync.isTimerRunning());
    EXPECT_TRUE (processor.sourceSyncing.load());

    SimulatedDocumentController other;
    auto unbound = makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    unbound->bindToARA (other);
    EXPECT_EQ (unbound->araClipSynchronizer, nullptr) << "only our own controller makes one";
}

TEST_F (ClipSynchronizer, KeysNameTheAudioAndThePlace)
{
    EXPECT_EQ (AraClipSynchronizer::makeKey (3, 5, 1.5, 2.0, 48000.0), "3:5:1.500000000000:2.000000000000:48000.0000");
    EXPECT_EQ (AraClipSynchronizer::makePlacementKey ("3:5:1.500000000000:2.000000000000:48000.0000", 10.25),
               "3:5:1.500000000000:2.000000000000:48000.0000:10.250000000000");

    const auto before = sync.targetFor (&region);
    host.moveRegion (region, 30.0, &track);
    const auto after = sync.targetFor (&region);
    EXPECT_EQ (before.key, after.key);
    EXPECT_NE (before.placementKey, after.placementKey);

    const auto clipped = sync.targetFor (&region, juce::Range<double> (30.5, 40.0));
    EXPECT_DOUBLE_EQ (clipped.start, 30.5);
    EXPECT_DOUBLE_EQ (clipped.duration, 1.5);
    EXPECT_DOUBLE_EQ (clipped.sourceStart, 2.0);
}

TEST_F (ClipSynchronizer, PlacesTheClipAtItsHostTime)
{
    processor.recordBufferLen = 96000;
    sync.place (2.0);

    ASSERT_TRUE (processor.startPos.hasValue() && processor.endPos.hasValue());
    EXPECT_EQ (*processor.startPos->getTimeInSamples(), 96000);
    EXPECT_DOUBLE_EQ (*processor.startPos->getTimeInSeconds(), 2.0);
    EXPECT_DOUBLE_EQ (*processor.startPos->getBpm(), 120.0);
    EXPECT_EQ (*processor.endPos->getTimeInSamples(), 192000);
    EXPECT_DOUBLE_EQ (*processor.endPos->getTimeInSeconds(), 4.0);
    EXPECT_EQ (processor.endPos->getTimeSignature()->numerator, 4);
    EXPECT_FALSE (processor.endPos->getPpqPosition().hasValue());
}

TEST_F (ClipSynchronizer, FollowsOneSelectedRegionAndPinsTheLoadedOneOtherwise)
{
    host.select (processor, {});
    EXPECT_EQ (sync.pinnedToken, 0u);
    EXPECT_FALSE (sync.revealPending);

    sync.adoptTarget (sync.targetFor (&region));
    sync.pinnedToken = 77;
    now = 5000.0;
    host.select (processor, { &region });
    EXPECT_EQ (sync.pinnedToken, 0u);
    EXPECT_TRUE (sync.revealPending);
    EXPECT_EQ (sync.changedAt, 5000.0);

    host.select (processor, { &region, &otherRegion });
    EXPECT_EQ (sync.pinnedToken, host.controller().timelineToken (&region));

    juce::String status;
    EXPECT_EQ (sync.selectedTarget (status).region, &region) << "the pinned region stays selected";
}

TEST_F (ClipSynchronizer, AChangeMessageStampsTheChangeTime)
{
    now = 4321.0;
    host.controller().publishResult (&region, nullptr);
    host.dispatchChanges();
    EXPECT_EQ (sync.changedAt, 4321.0);
}

TEST_F (ClipSynchronizer, TheDestructorSavesTheLoadedClipFirst)
{
    processor.recordBufferLen = 96000;
    sync.adoptTarget (sync.targetFor (&region));
    const auto clipId = processor.workspace.getClipId();

    host.destroyProcessor (processor);

    const auto saved = host.controller().savedClip (&region);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->clipId, clipId);
    EXPECT_EQ (saved->original.getNumSamples(), 96000);
    EXPECT_EQ (host.controller().synchronizerRegistry.size(), 0u);
}

TEST_F (ClipSynchronizer, AfterTheDocumentGoesItDoesNothing)
{
    processor.recordBufferLen = 96000;
    sync.adoptTarget (sync.targetFor (&region));
    processor.streamCaptureEnabled = true;
    processor.sourceSyncing = false;

    host.document().announceDestruction();

    EXPECT_FALSE (sync.isTimerRunning());
    EXPECT_EQ (sync.documentController(), nullptr);
    EXPECT_TRUE (processor.sourceSyncing.load());
    EXPECT_FALSE (processor.streamCaptureEnabled.load());
    EXPECT_EQ (host.controller().synchronizerRegistry.size(), 0u);

    host.destroyProcessor (processor);
    EXPECT_EQ (host.controller().savedClip (&region), nullptr) << "no save on destruction";
}

//==============================================================================
struct SourceReadCase
{
    const char* name;
    double sourceRate;
    int sourceChannels;
    int expectChannels;
    int expectFrames;
};

void PrintTo (const SourceReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class OriginalReads : public testing::TestWithParam<SourceReadCase>
{
};

TEST_P (OriginalReads, GiveTheProcessorsRateAndAtMostTwoChannels)
{
    const auto& c = GetParam();
    SimulatedAraHost host;
    auto& source = host.addSource (c.sourceRate, 4.0, c.sourceChannels);
    auto& region = host.addRegion (host.addModification (source), 1.0, 2.0, 0.0);
    auto& processor = host.bindProcessor (48000.0);
    auto& sync = *host.synchronizerOf (processor);

    juce::AudioBuffer<float> out;
    ASSERT_TRUE (sync.readOriginal (sync.targetFor (&region), out, 0.0));
    EXPECT_EQ (out.getNumChannels(), c.expectChannels);
    EXPECT_EQ (out.getNumSamples(), c.expectFrames);
    EXPECT_EQ (host.readersCreated, 1);
    EXPECT_EQ (host.readersDestroyed, 1);

    if (c.sourceRate == 48000.0)
    {
        for (int channel = 0; channel < c.expectChannels; ++channel)
            EXPECT_EQ (out.getSample (channel, 100), host.audioOf (source).getSample (channel, 48000 + 100)) << "copied as read";
    }
}

INSTANTIATE_TEST_SUITE_P (Sources, OriginalReads,
                          testing::Values (SourceReadCase { "MonoAtTheSameRate", 48000.0, 1, 1, 96000 },
                                           SourceReadCase { "StereoFrom96kHz", 96000.0, 2, 2, 96000 },
                                           SourceReadCase { "SixChannelsGiveTwo", 48000.0, 6, 2, 96000 }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (ClipSynchronizer, RefusesReadsItCannotMakeSenseOf)
{
    struct Case
    {
        const char* name;
        std::function<void (AraClipSynchronizer::Target&)> change;
        bool makesReader;
    };

    const std::vector<Case> cases {
        { "NaN start", [] (auto& t) { t.sourceStart = std::nan (""); }, false },
        { "infinite duration", [] (auto& t) { t.duration = std::numeric_limits<double>::infinity(); }, false },
        { "past the source's end", [] (auto& t) { t.duration = 9.0; }, false },
        { "negative start", [] (auto& t) { t.sourceStart = -1.0; }, false },
        { "failing read", [this] (auto&) { host.failReads = true; }, true },
        { "no reader", [this] (auto&) { host.failReaderCreation = true; }, false },
    };

    for (const auto& c : cases)
    {
        host.failReads = host.failReaderCreation = false;
        host.readersCreated = host.readersDestroyed = 0;
        auto target = sync.targetFor (&region);
        c.change (target);
        juce::AudioBuffer<float> out;
        EXPECT_FALSE (sync.readOriginal (target, out, 0.0)) << c.name;
        EXPECT_EQ (host.readersCreated, c.makesReader ? 1 : 0) << c.name;
        EXPECT_EQ (host.readersDestroyed, host.readersCreated) << c.name;
    }

    // A source whose rate is 0 reads nothing.
    auto& silentSource = host.addSource (48000.0, 4.0, 1);
    auto& silentRegion = host.addRegion (host.addModification (silentSource), 0.0, 1.0, 0.0);
    auto properties = silentSource.properties;
    properties.sampleRate = 0.0;
    host.edit ([&] { host.document().updateAudioSourceProperties (silentSource, properties); });
    host.readersCreated = 0;
    juce::AudioBuffer<float> out;
    EXPECT_FALSE (sync.readOriginal (sync.targetFor (&silentRegion), out, 0.0));
    EXPECT_EQ (host.readersCreated, 0);
}

//==============================================================================
class ClipRestore : public ClipSynchronizer
{
protected:
    // A clip of the region saved by a processor at `clipRate`, with a result over its whole
    // length; its saved state names a finished job when `ownJob`.
    std::shared_ptr<AraArchivedClip> savedAt (double clipRate, bool ownJob = false)
    {
        auto clip = regionClip (clipRate);
        clip->processed = rampAudio (2, clip->original.getNumSamples(), 0.25f);

        auto workspace = juce::JSON::parse (juce::String (R"({"clipId": ")") + oldClipId + R"("})");

        if (ownJob)
            clip->savedParams = stateBlob ({ { "workspace", workspace }, { "cloudJobId", resultJob },
                                             { "cloudJobSettings", "{}" }, { "cloudJobClipId", oldClipId } });
        else
            clip->savedParams = stateBlob ({ { "workspace", workspace } });

        return clip;
    }

    juce::AudioBuffer<float> originalAtOwnerRate()
    {
        juce::AudioBuffer<float> original;
        EXPECT_TRUE (sync.readOriginal (sync.targetFor (&region), original, 0.0));
        return original;
    }
};

TEST_F (ClipRestore, FitsAClipOfAnotherRateAndPublishesIt)
{
    auto clip = savedAt (44100.0);
    const auto saved = clip;
    const auto original = originalAtOwnerRate();

    ASSERT_TRUE (sync.restoreClip (clip, sync.targetFor (&region), original));

    EXPECT_NE (clip, saved);
    EXPECT_EQ (clip->rate, 48000.0);
    EXPECT_EQ (clip->processed.getNumSamples(), original.getNumSamples());
    ASSERT_NE (clip->retained, nullptr);
    EXPECT_EQ (clip->retained->rate, 44100.0);
    EXPECT_TRUE (clip->materialised);
    EXPECT_EQ (host.controller().publishedResults()->at (&region), clip);
    EXPECT_EQ (host.controller().savedClip (&region), clip);
    EXPECT_EQ (processor.workspace.getClipId(), oldClipId);
    EXPECT_TRUE (processor.resultRangeComplete.load());
}

TEST_F (ClipRestore, NeverFitsAClipWhoseJobIsItsOwn)
{
    auto clip = savedAt (44100.0, true);
    const auto saved = clip;

    ASSERT_TRUE (sync.restoreClip (clip, sync.targetFor (&region), originalAtOwnerRate()));
    EXPECT_EQ (clip, saved);
    EXPECT_EQ (clip->rate, 44100.0);
}

TEST_F (ClipRestore, ARenderStartingLaterLeavesTheStartOriginal)
{
    // A clip made at another rate, whose job rendered only from 1 s into the region on.
    auto clip = savedAt (44100.0);
    auto renderTarget = sync.targetFor (&region);
    renderTarget.sourceStart += 1.0;
    renderTarget.duration = 1.0;
    clip->retained = std::make_shared<AraRetainedRender>();
    ASSERT_TRUE (sync.readOriginal (renderTarget, clip->retained->original, 44100.0));
    clip->retained->processed = rampAudio (2, clip->retained->original.getNumSamples(), 0.5f);
    clip->retained->rate = 44100.0;
    clip->retained->start = renderTarget.sourceStart;

    const auto original = originalAtOwnerRate();
    ASSERT_TRUE (sync.restoreClip (clip, sync.targetFor (&region), original));
    ASSERT_EQ (clip->processed.getNumSamples(), 96000);

    for (int i : { 0, 24000, 47999 })
        EXPECT_EQ (clip->processed.getSample (0, i), original.getSample (0, i)) << i;

    EXPECT_GT (clip->processed.getSample (0, 72000), 0.5f) << "the rendered second plays processed";
    EXPECT_FALSE (processor.resultRangeComplete.load()) << "the render covers half the region";
}

TEST_F (ClipRestore, RefusesAClipWhoseAudioIsNoLongerTheHosts)
{
    auto clip = savedAt (48000.0);
    const auto generation = processor.stateGeneration.load();
    clip->original.setSample (1, 500, clip->original.getSample (1, 500) + 0.0000306f);

    EXPECT_FALSE (sync.restoreClip (clip, sync.targetFor (&region), originalAtOwnerRate()));
    EXPECT_EQ (processor.stateGeneration.load(), generation) << "the processor is untouched";

    clip->original.setSample (1, 500, clip->original.getSample (1, 500) - 0.0000306f + 0.00003f);
    EXPECT_TRUE (sync.restoreClip (clip, sync.targetFor (&region), originalAtOwnerRate())) << "within 2^-15";
}

TEST_F (ClipRestore, SavesTheActiveClipOnlyWhileItsAudioIsUnchanged)
{
    giveResult (processor, 2.0);
    sync.adoptTarget (sync.targetFor (&region));
    sync.saveActiveClip();
    const auto saved = host.controller().savedClip (&region);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->processed.getNumSamples(), 96000);
    EXPECT_EQ (saved->sourceRate, 48000.0);
    EXPECT_FALSE (saved->materialised);

    host.changeModificationSamples (modification);
    processor.recordBufferLen = 1000;
    sync.saveActiveClip();
    EXPECT_EQ (host.controller().savedClip (&region), nullptr) << "the host's change erased it and nothing is saved";
}

//==============================================================================
TEST_F (ClipSynchronizer, ABlendChangeUpdatesThePublishedClipWithoutANewOne)
{
    giveResult (processor, 2.0);
    const auto target = sync.targetFor (&region);

    sync.publishProcessedAudio (target, false);
    EXPECT_EQ (publishedCalls(), 1);
    const auto published = host.controller().publishedResults()->at (&region);

    processor.standaloneClipBlend = 0.4f;
    sync.publishProcessedAudio (target, false);
    EXPECT_EQ (publishedCalls(), 1);
    EXPECT_EQ (published->blend.load(), 0.4f);
    EXPECT_FALSE (published->snapBlend.load());

    processor.raiseClipBlendReset();
    sync.publishProcessedAudio (target, false);
    EXPECT_EQ (publishedCalls(), 1);
    EXPECT_TRUE (published->snapBlend.load()) << "a reset blend is applied at once";

    // A new result makes a new clip; without a ready clip only a forced publish does.
    processor.streamCaptureEnabled = false;
    processor.processedGeneration.fetch_add (1);
    sync.publishProcessedAudio (target, false);
    EXPECT_EQ (publishedCalls(), 1);
    sync.publishProcessedAudio (target, true);
    EXPECT_EQ (publishedCalls(), 2);
    EXPECT_NE (host.controller().publishedResults()->at (&region), published);

    // A cleared result clears the region's result, as it was this synchroniser's.
    processor.processedAvailable = false;
    sync.publishProcessedAudio (target, false);
    EXPECT_EQ (publishedCalls(), 3);
    EXPECT_EQ (host.controller().publishedResults()->count (&region), 0u);
}

TEST_F (ClipSynchronizer, ArchiveNoticesActOncePerChange)
{
    giveResult (processor, 2.0);
    const auto target = sync.targetFor (&region);
    sync.adoptTarget (target);

    sync.notifyArchiveChanges (target, true);
    sync.notifyArchiveChanges (target, true);
    ASSERT_EQ (host.notices.size(), 1u);
    EXPECT_EQ (host.notices[0].flags, 0x1eu);
    EXPECT_NE (host.controller().savedClip (&region), nullptr) << "the clip was saved";

    processor.processedGeneration.fetch_add (1);
    sync.notifyArchiveChanges (target, false);
    EXPECT_EQ (host.notices.size(), 1u) << "recorded without acting";
}

TEST_F (ClipSynchronizer, AWorkersFinishedJobReachesTheMainWorkspaceOnce)
{
    editors[&processor];
    sync.makeActive();
    auto worker = makeProcessor (juce::AudioProcessor::wrapperType_VST3, true);
    worker->setRateAndBufferSizeDetails (48000.0, 512);
    giveResult (*worker, 2.0);
    auto workerSync = std::make_unique<AraClipSynchronizer> (*worker, host.controller(), &region);

    auto* job = new juce::DynamicObject();
    job->setProperty ("id", resultJob);
    job->setProperty ("state", "succeeded");
    worker->workspace.remember (juce::var (job));

    const auto target = workerSync->targetFor (&region);
    workerSync->notifyArchiveChanges (target, true);
    worker->processedGeneration.fetch_add (1);
    workerSync->notifyArchiveChanges (target, true);

    EXPECT_EQ (editors[&processor].accountRefreshes, 1);
    EXPECT_GE (editors[&processor].refreshes, 2) << "the main views were refreshed";
    const auto mainJobs = processor.workspace.snapshot()["jobs"];
    ASSERT_TRUE (mainJobs.isArray());
    EXPECT_EQ (mainJobs[0]["id"].toString(), resultJob);
    EXPECT_EQ (host.controller().regionOwners.at (&region), workerSync.get());

    workerSync.reset();
    EXPECT_EQ (host.controller().regionOwners.count (&region), 0u);
}

TEST_F (ClipSynchronizer, RevealsTheSelectedClipUnlessThePageShowsTheHistory)
{
    auto& editor = editors[&processor];
    sync.adoptTarget (sync.targetFor (&region));
    sync.revealPending = true;
    EXPECT_TRUE (sync.revealSelectedClip());
    EXPECT_EQ (editor.clipSetupOpened, 1);

    auto presentation = juce::JSON::parse (R"({"view": "history", "clipId": ")" + processor.workspace.getClipId() + "\"}");
    processor.workspace.setPresentation (presentation);
    sync.revealPending = true;
    EXPECT_FALSE (sync.revealSelectedClip());
    EXPECT_EQ (editor.clipSetupOpened, 1);
    EXPECT_FALSE (sync.revealPending);

    sync.publish();
    EXPECT_EQ (editor.forcedPublishes, 1);
}
} // namespace
} // namespace teqo::test

//==============================================================================
namespace teqo::test
{
namespace
{
const juce::String chooseOne = juce::String::fromUTF8 ("Select one clip in your DAW\nOriginal audio updates automatically \xc2\xb7 ");

struct RegionSelectionCase
{
    const char* name;
    int limit;
    double duration;        // of the one region, seconds of playback time
    double stretchSamples;  // modification time minus playback time, in source samples
    double pastEndSamples;  // how far the region reaches past its source's end
    bool twoRegions;
    const char* expectStatus; // empty: a target
};

void PrintTo (const RegionSelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class TargetSelection : public testing::TestWithParam<RegionSelectionCase>
{
};

TEST_P (TargetSelection, ChoosesOnePlayableRegionOrSaysWhy)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    SimulatedAraHost host;
    auto& source = host.addSource (rate, 100.0, 1);
    auto& modification = host.addModification (source);
    auto& track = host.addSequence (0);
    const auto start = 100.0 - c.duration + c.pastEndSamples / rate;
    ara::PlaybackRegionProperties properties { start, c.duration + c.stretchSamples / rate, 0.0, c.duration, &track };
    host.document().addPlaybackRegion (modification, properties);

    if (c.twoRegions)
        host.addRegion (modification, 0.0, 1.0, 200.0, &track);

    auto& processor = host.bindProcessor (rate);
    processor.recordingLimitSeconds = c.limit;
    juce::String status;
    const auto target = host.synchronizerOf (processor)->selectedTarget (status);

    if (juce::String::fromUTF8 (c.expectStatus).isEmpty())
    {
        EXPECT_NE (target.region, nullptr);
        EXPECT_TRUE (status.isEmpty()) << status;
    }
    else
    {
        EXPECT_EQ (target.region, nullptr);
        EXPECT_EQ (status, juce::String::fromUTF8 (c.expectStatus));
    }
}

INSTANTIATE_TEST_SUITE_P (
    Regions, TargetSelection,
    testing::Values (
        RegionSelectionCase { "OverTheLimit", 90, 95.0, 0.0, 0.0, false, "90 seconds max" },
        RegionSelectionCase { "WithinTheLimitsMargin", 90, 90.0005, 0.0, 0.0, false, "" },
        RegionSelectionCase { "ProcessingDisabled", 0, 10.0, 0.0, 0.0, false, "New processing disabled" },
        RegionSelectionCase { "TwoRegionsWithoutAnEditor", -1, 10.0, 0.0, 0.0, true,
                        "Select one clip in your DAW\nOriginal audio updates automatically \xc2\xb7 No duration limit" },
        RegionSelectionCase { "StretchedByThreeSamples", -1, 10.0, 3.0, -10.0, false,
                        "Render the time-stretched clip in your DAW to use its original audio" },
        RegionSelectionCase { "StretchedByOneSample", -1, 10.0, 1.0, -10.0, false, "" },
        RegionSelectionCase { "PastTheSourcesEnd", -1, 10.0, 0.0, 2.0, false, "Select a playable clip in your DAW" },
        RegionSelectionCase { "HalfASamplePastTheEndIsStillPlayable", -1, 10.0, 0.0, 0.5, false, "" }),
    [] (const auto& test) { return std::string (test.param.name); });

TEST_F (ClipSynchronizer, AnOpenEditorChoosesTheInitialRegionAndPinsIt)
{
    editors[&processor];
    auto& laterTrack = host.addSequence (-1);
    auto& early = host.addRegion (modification, 0.0, 1.0, 1.0, &track);
    auto& firstInOrder = host.addRegion (modification, 0.0, 1.0, 50.0, &laterTrack);
    juce::String status;

    EXPECT_EQ (sync.selectedTarget (status).region, &firstInOrder) << "the lowest sequence order first";
    EXPECT_TRUE (sync.regionChosen);
    EXPECT_EQ (sync.pinnedToken, host.controller().timelineToken (&firstInOrder));

    // A region whose clip has a result comes before any order.
    sync.pinnedToken = 0;
    auto clip = std::make_shared<AraArchivedClip>();
    clip->clipId = oldClipId;
    clip->rate = 48000.0;
    clip->sourceRate = 48000.0;
    clip->sourceSamples = source.getSampleCount();
    clip->sourceChannels = 2;
    clip->regionStart = 0.0;
    clip->regionDuration = 1.0;
    clip->processed = rampAudio (2, 10);
    host.controller().rememberClip (&early, clip);
    EXPECT_EQ (sync.selectedTarget (status).region, &early);

    const std::vector<AraClipSynchronizer::Choice> tied { { nullptr, false, 0, 1.0, 7 }, { nullptr, false, 0, 1.0, 3 },
                                                          { nullptr, false, 0, 1.0, 3 } };
    EXPECT_EQ (AraClipSynchronizer::initialTimelineRegion (tied), &tied[1]) << "the lower token, then the earlier candidate";
}

TEST_F (ClipSynchronizer, ATimeRangeSelectsPartOfTheRegion)
{
    editors[&processor];
    juce::String status;

    host.select (processor, { &region }, juce::Range<double> (10.75, 11.25));
    const auto first = sync.selectedTarget (status);
    ASSERT_EQ (first.region, &region);
    EXPECT_DOUBLE_EQ (first.start, 10.75);
    EXPECT_DOUBLE_EQ (first.duration, 0.5);
    EXPECT_DOUBLE_EQ (first.sourceStart, 2.0);

    host.select (processor, { &region }, juce::Range<double> (11.0, 11.5));
    EXPECT_NE (sync.selectedTarget (status).placementKey, first.placementKey);
}
} // namespace
} // namespace teqo::test

//==============================================================================
namespace teqo::test
{
namespace
{
class SynchronizerCycle : public ClipSynchronizer
{
protected:
    SynchronizerCycle() { editors[&processor]; }

    // One cycle after the host's selection has settled.
    void settledCycle()
    {
        sync.timerCallback();
        now += 200.0;
        sync.timerCallback();
    }
};

TEST_F (SynchronizerCycle, LoadsTheSelectedRegionAndBringsItsClipBack)
{
    host.select (processor, { &region });
    sync.timerCallback();
    EXPECT_TRUE (sync.activeKey.isEmpty()) << "the host's selection settles for 150 ms first";

    now += 200.0;
    sync.timerCallback();
    EXPECT_EQ (sync.activeKey, sync.targetFor (&region).key);
    EXPECT_EQ (processor.recordBufferLen.load(), 96000);
    EXPECT_FALSE (processor.sourceSyncing.load());
    EXPECT_TRUE (processor.streamCaptureEnabled.load());
    EXPECT_TRUE (juce::File (processor.userRecordingFilePath.get()).existsAsFile());
    EXPECT_DOUBLE_EQ (*processor.startPos->getTimeInSeconds(), 10.25);
    const auto firstClip = processor.workspace.getClipId();

    host.select (processor, { &otherRegion });
    settledCycle();
    EXPECT_EQ (sync.activeRegion, &otherRegion);
    EXPECT_NE (processor.workspace.getClipId(), firstClip);
    EXPECT_EQ (processor.recordBufferLen.load(), 48000);
    ASSERT_NE (host.controller().savedClip (&region), nullptr) << "the old clip was put away";

    host.select (processor, { &region });
    settledCycle();
    EXPECT_EQ (sync.activeRegion, &region);
    EXPECT_EQ (processor.workspace.getClipId(), firstClip);
    EXPECT_EQ (processor.recordBufferLen.load(), 96000);
}

TEST_F (SynchronizerCycle, WaitsForAudioTheHostCannotGiveYet)
{
    host.failReads = true;
    host.select (processor, { &region });
    settledCycle();
    EXPECT_EQ (processor.statusMessage, "Waiting for original audio from your DAW");
    EXPECT_TRUE (sync.activeKey.isEmpty());

    host.failReads = false;
    now += 500.0;
    sync.timerCallback();
    EXPECT_TRUE (sync.activeKey.isEmpty()) << "a failed read is tried again after a second";

    now += 600.0;
    sync.timerCallback();
    EXPECT_FALSE (sync.activeKey.isEmpty());
    EXPECT_TRUE (processor.statusMessage.isEmpty());
}

TEST_F (SynchronizerCycle, AJobKeepsTheOwnerOnItsRegion)
{
    host.select (processor, { &region });
    settledCycle();
    processor.processing = true;

    host.select (processor, { &otherRegion });
    settledCycle();
    EXPECT_EQ (sync.activeRegion, &region);
    processor.processing = false;
}
} // namespace
} // namespace teqo::test
