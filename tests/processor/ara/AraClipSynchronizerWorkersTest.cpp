#include "tests/processor/ara/SynchronizerTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
constexpr auto waitingText = "Waiting for original audio from your DAW";

// A signed-in main processor with an open editor, the controller's active synchroniser.
class RegionWorkers : public ClipSynchronizer
{
protected:
    RegionWorkers()
    {
        editors[&processor];
        sync.makeActive();
        signIn (processor, "singer");
    }

    static void signIn (AudioPluginAudioProcessor& p, const juce::String& account)
    {
        const std::scoped_lock lock (p.cloudJobLock);
        p.cloudAccessToken = "token";
        p.accountAccessToken = "token";
        p.accountAccessName = account;
    }

    // One cycle, then one after the host's selection has settled.
    void settledCycle (AraClipSynchronizer& s)
    {
        s.timerCallback();
        now += 200.0;
        s.timerCallback();
    }

    void load (ara::PlaybackRegion& r)
    {
        host.select (processor, { &r });
        settledCycle (sync);
        ASSERT_EQ (sync.activeRegion, &r);
    }

    static void giveSavedJob (AudioPluginAudioProcessor& p, const juce::String& account)
    {
        const std::scoped_lock lock (p.cloudJobLock);
        p.savedCloudJob.handle.jobId = resultJob;
        p.savedCloudJob.settings = juce::JSON::parse (R"({"voice": "Alto"})");
        p.savedCloudJob.clipId = p.workspace.getClipId();
        p.savedCloudJob.account = account;
        p.savedCloudJobPending = true;
    }

    static AraClipSynchronizer& synchronizerOf (AudioPluginAudioProcessor& worker)
    {
        return *dynamic_cast<AraClipSynchronizer*> (worker.araClipSynchronizer.get());
    }

    // A saved clip of the region, as its processor left it, carrying a job.
    std::shared_ptr<AraArchivedClip> rememberJobClip (const char* account, const char* jobId, const char* jobKey)
    {
        auto clip = regionClip (48000.0);
        clip->savedParams = stateBlob ({ { "workspace", juce::JSON::parse (R"({"clipId": ")" + juce::String (oldClipId) + "\"}") },
                                         { "cloudJobId", jobId },
                                         { "cloudJobKey", jobKey },
                                         { "cloudJobSettings", "{}" },
                                         { "cloudJobClipId", oldClipId },
                                         { "cloudJobAccount", account } });
        host.controller().rememberClip (&region, clip);
        return clip;
    }

    AudioPluginAudioProcessor* workerOf (ara::PlaybackRegion& r)
    {
        const auto found = host.controller().workerProcessors.find (&r);
        return found != host.controller().workerProcessors.end() ? static_cast<AudioPluginAudioProcessor*> (found->second.get())
                                                                  : nullptr;
    }
};

//==============================================================================
class ProcessingTarget : public RegionWorkers, public testing::WithParamInterface<bool>
{
};

TEST_P (ProcessingTarget, GivesTheRegionsClipToAWorkerThatHoldsTheRegion)
{
    const auto resumeJob = GetParam();
    load (region);
    giveResult (processor, 2.0);
    giveSavedJob (processor, "singer");
    const auto mainClipId = processor.workspace.getClipId();

    auto* worker = sync.processingTarget (resumeJob);

    ASSERT_NE (worker, nullptr);
    EXPECT_EQ (workerOf (region), worker);
    EXPECT_TRUE (worker->isWorker());
    EXPECT_EQ (worker->getSampleRate(), 48000.0);
    EXPECT_EQ (worker->workspace.getClipId(), mainClipId);
    EXPECT_EQ (worker->savedCloudJobPending.load(), resumeJob) << "only a resume keeps the saved job waiting";
    EXPECT_EQ (worker->processing.load(), resumeJob);

    // The worker holds the audio itself, not through the main processor's files.
    ASSERT_EQ (worker->recordBufferLen.load(), processor.recordBufferLen.load());
    EXPECT_NE (worker->recordBuffer.getReadPointer (0), processor.recordBuffer.getReadPointer (0));
    EXPECT_EQ (worker->recordBuffer.getSample (1, 4321), processor.recordBuffer.getSample (1, 4321));
    ASSERT_EQ (worker->processedBuffer.getNumSamples(), processor.processedBuffer.getNumSamples());
    EXPECT_EQ (worker->processedBuffer.getSample (0, 777), processor.processedBuffer.getSample (0, 777));
    EXPECT_TRUE (worker->processedAvailable.load());
    EXPECT_EQ (worker->processedRecordingFilePath.get(), "/results/take.wav");

    auto& held = synchronizerOf (*worker);
    EXPECT_EQ (host.controller().regionOwners.at (&region), &held);
    EXPECT_EQ (held.activeKey, sync.activeKey);
    EXPECT_EQ (held.activeClipId, mainClipId);
    EXPECT_TRUE (held.activeTargetExists());
    EXPECT_TRUE (sync.observesLiveOwner());
    EXPECT_TRUE (sync.pendingState.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Jobs, ProcessingTarget, testing::Bool(),
                          [] (const auto& param) { return param.param ? "Resumed" : "New"; });

TEST_F (RegionWorkers, NoWorkerWithoutALoadedRegionWhileAnotherHoldsItOrWhileTheHostEdits)
{
    EXPECT_EQ (sync.processingTarget (false), nullptr) << "no region loaded";

    load (region);
    AudioPluginAudioProcessor* duringEdit = &processor;
    host.edit ([&] { duringEdit = sync.processingTarget (false); });
    EXPECT_EQ (duringEdit, nullptr);

    ASSERT_NE (sync.processingTarget (false), nullptr);
    EXPECT_EQ (sync.processingTarget (false), nullptr) << "the region is held by its worker";
    EXPECT_EQ (host.controller().workerProcessors.size(), 1u);
}

TEST_F (RegionWorkers, TheMainMirrorsTheWorkersJobAndTakesTheRegionBackWhenItEnds)
{
    load (region);
    auto* worker = sync.processingTarget (false);
    ASSERT_NE (worker, nullptr);
    worker->processing = true;
    worker->cloudJobPhase = cloudJobPhase::running;
    worker->statusMessage = "Processing 40%";

    // A second instance on the same region, not the active one.
    auto& second = host.bindProcessor (48000.0);
    auto& secondSync = *host.synchronizerOf (second);
    secondSync.adoptTarget (secondSync.targetFor (&region));

    now += 200.0;
    sync.timerCallback();
    EXPECT_EQ (processor.statusMessage, "Processing 40%");
    EXPECT_TRUE (processor.processing.load());
    EXPECT_EQ (processor.cloudJobPhase.load(), cloudJobPhase::running);
    EXPECT_EQ (host.controller().regionOwners.at (&region), worker->araClipSynchronizer.get());
    EXPECT_TRUE (sync.synchronizeOwner (sync.target)) << "a busy worker keeps its region";
    EXPECT_EQ (workerOf (region), worker);

    worker->processing = false;
    worker->cloudJobPhase = cloudJobPhase::idle;
    worker->statusMessage = {};
    EXPECT_TRUE (secondSync.synchronizeOwner (secondSync.target)) << "only the active main takes a region back";
    EXPECT_NE (host.controller().regionOwners.at (&region), &secondSync);

    now += 200.0;
    sync.timerCallback();
    EXPECT_EQ (workerOf (region), nullptr) << "the idle worker is gone";
    EXPECT_EQ (host.controller().regionOwners.at (&region), &sync);
    EXPECT_FALSE (processor.processing.load());
    EXPECT_EQ (processor.cloudJobPhase.load(), cloudJobPhase::idle);
    EXPECT_FALSE (sync.observesLiveOwner());
}

TEST_F (RegionWorkers, AWorkerWithAJobStillWaitingIsKept)
{
    load (region);
    giveSavedJob (processor, "singer");
    auto* worker = sync.processingTarget (true);
    ASSERT_NE (worker, nullptr);
    worker->processing = false;
    worker->cloudJobPhase = cloudJobPhase::idle;

    sync.retireIdleWorkers();
    EXPECT_EQ (workerOf (region), worker);
    EXPECT_EQ (host.controller().regionOwners.at (&region), worker->araClipSynchronizer.get());
}

TEST_F (RegionWorkers, APreparationOrAHandOverRestartsTheSettlingWait)
{
    now = 5000.0;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return sync.changedAt == 5000.0; })) << "the preparation's stamp was posted";

    now = 4000.0;
    sync.setLastActivityTime (juce::Time::getMillisecondCounterHiRes());
    EXPECT_EQ (sync.changedAt, 5000.0) << "the latest stamp counts";
}

//==============================================================================
struct ScanCase
{
    const char* name;
    const char* account;
    const char* jobId;
    const char* jobKey;
    bool makesWorker;
};

class WorkerScan : public RegionWorkers, public testing::WithParamInterface<ScanCase>
{
};

TEST_P (WorkerScan, MakesAWorkerOnlyForAJobOfTheSignedInAccount)
{
    const auto& c = GetParam();
    const auto savedBefore = rememberJobClip (c.account, c.jobId, c.jobKey)->savedParams;

    sync.scanForWorkers();

    auto* worker = workerOf (region);
    EXPECT_EQ (worker != nullptr, c.makesWorker);
    EXPECT_EQ (host.controller().savedClip (&region)->savedParams, savedBefore) << "the clip keeps its job";

    if (worker != nullptr)
    {
        EXPECT_EQ (worker->workspace.getClipId(), oldClipId);
        EXPECT_EQ (host.controller().regionOwners.at (&region), worker->araClipSynchronizer.get());
        juce::String account;
        {
            const std::scoped_lock lock (worker->cloudJobLock);
            account = worker->accountAccessName;
        }
        EXPECT_EQ (account, "singer") << "the worker runs with the owner's access";
    }
}

INSTANTIATE_TEST_SUITE_P (Clips, WorkerScan,
                          testing::Values (ScanCase { "JobOfTheSignedInAccount", "singer", resultJob, "", true },
                                           ScanCase { "KeyOnlyOfTheSignedInAccount", "singer", "", "key-1", true },
                                           ScanCase { "JobOfAnotherAccount", "other", resultJob, "", false },
                                           ScanCase { "JobOfNoKnownAccount", "", "", "key-1", false },
                                           ScanCase { "NoJob", "singer", "", "", false }),
                          [] (const auto& param) { return std::string (param.param.name); });

TEST_F (RegionWorkers, TheScanRunsOncePerSignInAndRestore)
{
    sync.scanForWorkers();
    rememberJobClip ("singer", resultJob, "");

    sync.scanForWorkers();
    EXPECT_EQ (workerOf (region), nullptr) << "nothing changed since the last scan";

    {
        const std::scoped_lock lock (processor.cloudJobLock);
        processor.cloudAccessToken = processor.accountAccessToken = "token-2";
    }
    sync.scanForWorkers();
    EXPECT_NE (workerOf (region), nullptr);
}

//==============================================================================
// A region's saved clip whose restore fails: what the failure was decides whether it stays.
struct RestoreFaultCase
{
    const char* name;
    std::function<void (SimulatedAraHost&, ara::AudioSource&)> fault;
    bool clipKept;
};

class RestoreFaults : public RegionWorkers, public testing::WithParamInterface<RestoreFaultCase>
{
};

TEST_P (RestoreFaults, OnlyChangedAudioOrAnUnusableClipRemovesIt)
{
    const auto& c = GetParam();
    load (region);
    const auto firstClipId = processor.workspace.getClipId();
    load (otherRegion);
    const auto otherClipId = processor.workspace.getClipId();
    const auto saved = host.controller().savedClip (&region);
    ASSERT_NE (saved, nullptr);

    c.fault (host, source);
    host.select (processor, { &region });
    settledCycle (sync);

    if (c.clipKept)
    {
        EXPECT_EQ (host.controller().savedClip (&region), saved);
        EXPECT_EQ (sync.activeRegion, &otherRegion) << "the loaded clip stays";
        EXPECT_EQ (processor.workspace.getClipId(), otherClipId);
        EXPECT_EQ (processor.statusMessage, waitingText);

        host.readersBeforeFailure = -1;
        now += 500.0;
        sync.timerCallback();
        EXPECT_EQ (sync.activeRegion, &otherRegion) << "tried again after a second";

        now += 600.0;
        sync.timerCallback();
        EXPECT_EQ (sync.activeRegion, &region);
        EXPECT_EQ (processor.workspace.getClipId(), firstClipId) << "the region's work came back";
    }
    else
    {
        EXPECT_NE (host.controller().savedClip (&region), saved);
        EXPECT_EQ (sync.activeRegion, &region);
        EXPECT_NE (processor.workspace.getClipId(), firstClipId) << "a fresh clip";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Faults, RestoreFaults,
    testing::Values (
        // The host gives the region's audio, then fails the read that proves the clip.
        RestoreFaultCase { "FailedProofRead", [] (SimulatedAraHost& h, ara::AudioSource&) { h.readersBeforeFailure = 1; }, true },
        RestoreFaultCase { "ChangedAudio",
                           [] (SimulatedAraHost& h, ara::AudioSource& s) { h.audioOf (s).setSample (0, 72000 + 100, 0.9f); },
                           false }),
    [] (const auto& param) { return std::string (param.param.name); });

TEST_F (RegionWorkers, ARestoreSaysWhyItFailed)
{
    using Failure = AraClipSynchronizer::RestoreFailure;
    const auto target = sync.targetFor (&region);
    juce::AudioBuffer<float> original;
    ASSERT_TRUE (sync.readOriginal (target, original, 0.0));

    auto makeClip = [&]
    {
        auto clip = regionClip (48000.0);
        clip->savedParams = stateBlob ({ { "workspace", juce::JSON::parse (R"({"clipId": ")" + juce::String (oldClipId) + "\"}") } });
        return clip;
    };

    struct Case
    {
        const char* name;
        std::function<void (std::shared_ptr<AraArchivedClip>&)> change;
        Failure expected;
    };
    const Case cases[] {
        { "read fails", [this] (auto&) { host.failReaderCreation = true; }, Failure::passing },
        { "audio changed", [] (auto& clip) { clip->original.setSample (0, 10, 0.75f); }, Failure::audioChanged },
        { "state unreadable", [] (auto& clip) { clip->savedParams = juce::MemoryBlock ("garbage", 7); }, Failure::unusable },
        { "range past the source", [] (auto& clip) { clip->sourceStart = 9.5; }, Failure::unusable },
    };

    for (const auto& c : cases)
    {
        host.failReaderCreation = false;
        auto clip = makeClip();
        c.change (clip);
        auto failure = Failure::none;
        EXPECT_FALSE (sync.restoreClip (clip, target, original, &failure)) << c.name;
        EXPECT_EQ (failure, c.expected) << c.name;
    }
}
} // namespace
} // namespace teqo::test

//==============================================================================
namespace teqo::test
{
namespace
{
// The region's job against the fake service, on the synchronisers' own timers and clock.
class RegionJobEndToEnd : public RegionWorkers
{
protected:
    RegionJobEndToEnd()
    {
        AraClipSynchronizer::clock() = [] { return juce::Time::getMillisecondCounterHiRes(); };
        processor.checkInternetConnection = [] (std::function<void()> onReachable, std::function<void (const juce::String&)>)
        { juce::MessageManager::callAsync (std::move (onReachable)); };

        service.on ("GET", "/v1/jobs/audio-transport", FakeReply::text ("", 404));
        service.on ("POST", "/v1/jobs", jobStateReply ("queued", 0, {}, 202));
        service.on ("GET", fakeJobPath, jobStateReply ("running", 1));
        service.on ("GET", fakeJobPath + "/wait", jobStateReply ("succeeded", 2).withDelay (300));
        service.on ("GET", fakeJobPath + "/result",
                    audioResultReply (encodeAudio ("wav", testSignal (2, 96000), 48000.0, 16)));
    }

    size_t creations() const
    {
        size_t count = 0;

        for (const auto& request : service.requests())
            count += request.method == "POST" && request.path == "/v1/jobs" ? 1 : 0;

        return count;
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
};

TEST_F (RegionJobEndToEnd, ARegionsJobRunsOnAWorkerWhileAnotherRegionIsSelected)
{
    host.select (processor, { &region });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sync.activeRegion == &region; }));
    const auto regionClipId = processor.workspace.getClipId();

    processor.startCloudProcessing (R"({"voice": "Alto", "username": "singer", "access_token": "token"})", "take.wav");
    auto* worker = workerOf (region);
    ASSERT_NE (worker, nullptr);
    EXPECT_TRUE (processor.processing.load()) << "the main shows the worker's job";

    host.select (processor, { &otherRegion });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sync.activeRegion == &otherRegion; }))
        << "the main moves on while the job runs";
    EXPECT_NE (processor.workspace.getClipId(), regionClipId);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return host.controller().workerProcessors.empty(); }, 30000))
        << "the idle worker is retired";
    EXPECT_EQ (host.controller().regionOwners.count (&region), 0u) << "the worker gave the region back";

    const auto saved = host.controller().savedClip (&region);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->clipId, regionClipId);
    EXPECT_EQ (saved->processed.getNumSamples(), 96000) << "the result landed in the region's clip";
    const auto published = host.controller().publishedResults();
    ASSERT_EQ (published->count (&region), 1u);
    EXPECT_GT (published->at (&region)->processed.getMagnitude (0, 0, 96000), 0.1f);

    host.select (processor, { &region });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sync.activeRegion == &region; }));
    EXPECT_EQ (processor.workspace.getClipId(), regionClipId);
    EXPECT_TRUE (processor.processedAvailable.load());
    EXPECT_FALSE (processor.processing.load());
    EXPECT_EQ (creations(), 1u) << "one job creation";
}
} // namespace
} // namespace teqo::test
