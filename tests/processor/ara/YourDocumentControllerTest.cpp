#include "processor/timeline/WorkspaceUndoHistory.h"
#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/support/SimulatedAraHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace teqo::test
{
namespace
{
constexpr double documentRate = 48000.0;

// A clip saved for `region` as the synchroniser saves one: the region's source and geometry.
std::shared_ptr<AraArchivedClip> clipOf (const ara::PlaybackRegion& region, const juce::String& id)
{
    auto clip = std::make_shared<AraArchivedClip>();
    const auto& source = region.source();
    clip->clipId = id;
    clip->rate = documentRate;
    clip->sourceRate = source.getSampleRate();
    clip->sourceSamples = source.getSampleCount();
    clip->sourceChannels = source.getChannelCount();
    clip->sourceStart = region.startInModificationTime();
    clip->regionStart = region.startInModificationTime();
    clip->regionDuration = region.durationInPlaybackTime();
    clip->playbackStart = region.startInPlaybackTime();
    clip->sequenceOrder = YourDocumentController::sequenceOrderOf (region);
    clip->original = rampAudio (1, 480);
    clip->savedParams = stateBlob ({ { "workspace", juce::JSON::parse (R"({"clipId": ")" + id + R"("})") } });
    return clip;
}

juce::StringArray idsOf (const std::vector<std::shared_ptr<AraArchivedClip>>& clips)
{
    juce::StringArray ids;

    for (const auto& clip : clips)
        ids.add (clip->clipId);

    return ids;
}

class DocumentController : public testing::Test
{
protected:
    SimulatedAraHost host;
    ara::AudioSource& source = host.addSource (documentRate, 10.0, 1);
    ara::AudioModification& modification = host.addModification (source);
    ara::RegionSequence& firstTrack = host.addSequence (0);
    ara::RegionSequence& secondTrack = host.addSequence (1);
    YourDocumentController& controller = host.controller();

    juce::StringArray storedIds() { return idsOf (controller.archivedClips().at (&modification)); }
};

TEST_F (DocumentController, RevisionsComeFromOneCounterAndChangeWithTheAudio)
{
    auto& region = host.addRegion (modification, 1.0, 2.0, 5.0, &firstTrack);

    EXPECT_EQ (controller.sourceRevision (&source), 1u);
    EXPECT_EQ (controller.regionRevision (&region), 2u);
    EXPECT_EQ (controller.sourceRevision (&source), 1u);
    EXPECT_EQ (controller.regionRevision (&region), 2u);
    EXPECT_EQ (controller.timelineToken (&region), 1u);

    // A property change that keeps the audio's shape keeps the revision.
    host.edit ([&] { host.document().updateAudioSourceProperties (source, source.properties); });
    EXPECT_EQ (controller.sourceRevision (&source), 1u);

    host.changeSourceSamples (source);
    EXPECT_EQ (controller.sourceRevision (&source), 3u);

    controller.rememberClip (&region, clipOf (region, oldClipId));
    host.changeModificationSamples (modification);
    EXPECT_EQ (controller.regionRevision (&region), 4u);
    EXPECT_EQ (controller.archivedClips().count (&modification), 0u) << "the host's new samples erase the clips";
    EXPECT_EQ (controller.timelineToken (&region), 1u) << "a token outlives audio changes";

    host.destroyRegion (region);
    EXPECT_EQ (controller.regionForToken (1), nullptr);
}

TEST_F (DocumentController, OurOwnContentNoticeReachesTheHostAndErasesNoClip)
{
    auto& region = host.addRegion (modification, 1.0, 2.0, 5.0, &firstTrack);
    controller.rememberClip (&region, clipOf (region, oldClipId));
    const auto revision = controller.regionRevision (&region);

    controller.notifyContentChanged (region);

    ASSERT_EQ (host.notices.size(), 1u);
    EXPECT_EQ (host.notices[0].modification, &modification);
    EXPECT_EQ (host.notices[0].flags, 0x1eu);
    EXPECT_EQ (storedIds(), juce::StringArray (oldClipId));
    EXPECT_EQ (controller.regionRevision (&region), revision);
}

TEST_F (DocumentController, SavedClipFollowsTheRegionItWasBoundTo)
{
    auto& region = host.addRegion (modification, 1.0, 2.0, 5.0, &firstTrack);
    controller.rememberClip (&region, clipOf (region, oldClipId));
    EXPECT_EQ (controller.savedClip (&region)->clipId, oldClipId);

    host.moveRegion (region, 9.0, &secondTrack);
    ASSERT_NE (controller.savedClip (&region), nullptr) << "found through the region's binding";

    // A new clip for the bound region replaces the old one and goes last.
    auto& other = host.addRegion (modification, 4.0, 1.0, 20.0, &firstTrack);
    controller.rememberClip (&other, clipOf (other, "other"));
    controller.rememberClip (&region, clipOf (region, otherClipId));
    EXPECT_EQ (storedIds(), juce::StringArray ({ "other", otherClipId }));

    // The same clip twice is one entry, at the end.
    const auto same = controller.savedClip (&other);
    controller.rememberClip (&other, same);
    EXPECT_EQ (storedIds(), juce::StringArray ({ otherClipId, "other" }));
    EXPECT_EQ (same->playbackStart, 20.0);
    EXPECT_EQ (same->sequenceOrder, 0);
}

TEST_F (DocumentController, SavedClipRefusesWhatNoLongerFitsOrIsAmbiguous)
{
    auto& region = host.addRegion (modification, 1.0, 2.0, 5.0, &firstTrack);
    controller.rememberClip (&region, clipOf (region, oldClipId));

    // Stretched by more than two source samples: never a clip, and nothing removed on geometry.
    auto& other = host.addRegion (modification, 6.0, 1.0, 20.0, &firstTrack);
    const auto twin = clipOf (region, "twin");
    controller.rememberClip (&other, twin);
    twin->playbackStart = region.startInPlaybackTime();
    twin->sequenceOrder = 0;
    host.stretchRegion (region, 2.0 + 3.0 / documentRate);
    controller.rememberClip (&region, clipOf (region, "stretched"));
    EXPECT_EQ (storedIds(), juce::StringArray ({ "twin", "stretched" }));
    EXPECT_EQ (controller.savedClip (&region), nullptr);
    host.stretchRegion (region, 2.0);

    // Saved from a source of another rate.
    auto stale = clipOf (region, "stale");
    stale->sourceRate = 44100.0;
    controller.rememberClip (&region, stale);
    EXPECT_EQ (controller.savedClip (&region), nullptr);

    // Two regions cut at the same range, neither bound nor at the clip's place.
    auto& sourceB = host.addSource (documentRate, 10.0, 1);
    auto& modificationB = host.addModification (sourceB);
    auto& first = host.addRegion (modificationB, 1.0, 2.0, 30.0, &firstTrack);
    auto& second = host.addRegion (modificationB, 1.0, 2.0, 40.0, &firstTrack);
    auto unbound = clipOf (first, "unbound");
    controller.rememberClip (&first, unbound);
    host.edit ([&] { host.document().destroyPlaybackRegion (first); });
    auto& third = host.addRegion (modificationB, 1.0, 2.0, 50.0, &firstTrack);

    EXPECT_EQ (controller.savedClip (&second), nullptr);
    EXPECT_EQ (controller.savedClip (&third), nullptr);

    host.destroyRegion (third);
    EXPECT_EQ (controller.savedClip (&second), unbound) << "one candidate fitting one region is that region's";
}

TEST_F (DocumentController, PublishingNotifiesListenersEvenWhenNothingChanges)
{
    auto& region = host.addRegion (modification, 1.0, 2.0, 5.0, &firstTrack);

    struct Counter : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } counter;

    controller.addChangeListener (&counter);
    controller.publishResult (&region, nullptr);
    host.dispatchChanges();
    EXPECT_EQ (counter.calls, 1);
    EXPECT_TRUE (controller.publishedResults()->empty());

    const auto clip = clipOf (region, oldClipId);
    controller.publishResult (&region, clip);
    host.dispatchChanges();
    EXPECT_EQ (counter.calls, 2);
    EXPECT_EQ (controller.publishedResults()->at (&region), clip);
    controller.removeChangeListener (&counter);
}

TEST_F (DocumentController, TheEditCycleHoldsTheResultsAndForksCopiedRegions)
{
    auto& region = host.addRegion (modification, 1.0, 2.0, 5.0, &firstTrack);
    auto clip = clipOf (region, oldClipId);
    clip->savedParams = stateBlob ({ { "workspace", juce::JSON::parse (juce::String (R"({"clipId": ")") + oldClipId + R"(",
        "jobs": [{"id": ")" + resultJob + R"(", "state": "succeeded", "clipId": ")" + oldClipId + R"("}]})") } });
    controller.rememberClip (&region, clip);

    int saves = 0;
    bool readBlocked = false;
    controller.synchronizerRegistry[nullptr] = [&]
    {
        ++saves;
        std::thread reader ([&] { readBlocked = ! controller.resultsLock.tryEnterRead(); });
        reader.join();
    };

    auto& copy = host.copyRegion (region, 12.0);
    controller.synchronizerRegistry.clear();

    EXPECT_EQ (saves, 1);
    EXPECT_TRUE (readBlocked) << "the renderer waits while the host edits";
    EXPECT_FALSE (controller.isHostEditingDocument());

    const auto fork = controller.savedClip (&copy);
    ASSERT_NE (fork, nullptr);
    EXPECT_NE (fork->clipId, oldClipId);
    EXPECT_EQ (fork->modification, modification.persistentId);
    EXPECT_EQ (juce::JSON::toString (jsonOf (fork->savedParams, "workspace")["inheritedHistoryJobs"], true),
               juce::String ("[\"") + resultJob + "\"]");
    EXPECT_EQ (controller.savedClip (&region), clip) << "the original keeps its clip";
}

TEST_F (DocumentController, TheArchiveRestoresMaterialisedClipsOrNothing)
{
    auto& region = host.addRegion (modification, 1.0, 2.0, 5.0, &firstTrack);
    auto clip = clipOf (region, oldClipId);
    clip->processed = rampAudio (1, 480, 0.5f);
    clip->retained = std::make_shared<AraRetainedRender>();
    clip->retained->original = rampAudio (1, 441);
    clip->retained->processed = rampAudio (1, 441, 0.25f);
    clip->retained->rate = 44100.0;
    clip->retained->start = 1.0;
    controller.rememberClip (&region, clip);

    const auto archive = controller.storeArchive();
    ASSERT_TRUE (archive.has_value());

    // A bad archive changes nothing.
    const juce::MemoryBlock cut (archive->getData(), archive->getSize() - 3);
    EXPECT_FALSE (controller.restoreArchive (cut.getData(), cut.getSize()));
    EXPECT_EQ (controller.restoreGeneration, 0u);
    EXPECT_EQ (controller.savedClip (&region), clip);

    ASSERT_TRUE (controller.restoreArchive (archive->getData(), archive->getSize()));
    EXPECT_EQ (controller.restoreGeneration, 1u);

    const auto restored = controller.savedClip (&region);
    ASSERT_NE (restored, nullptr);
    EXPECT_NE (restored, clip);
    EXPECT_TRUE (restored->materialised);
    EXPECT_TRUE (juce::File (stateOf (restored->savedParams).getProperty ("userRecordingFilePath").toString()).existsAsFile());
    EXPECT_TRUE (juce::File (restored->processedPath).existsAsFile());
    ASSERT_NE (restored->retained, nullptr);
    EXPECT_EQ (restored->retained->processed.getNumSamples(), 441);
}

TEST_F (DocumentController, SharesOneUndoHistoryAndAuditionBusWithEveryProcessor)
{
    auto& first = host.bindProcessor (documentRate);
    auto& second = host.bindProcessor (documentRate);

    ASSERT_NE (controller.sharedUndoHistory(), nullptr);
    EXPECT_EQ (first.undoHistory, controller.sharedUndoHistory());
    EXPECT_EQ (second.undoHistory, controller.sharedUndoHistory());
    EXPECT_NE (controller.sharedAuditionBus(), nullptr);
}
} // namespace
} // namespace teqo::test
