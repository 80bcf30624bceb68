#include "processor/timeline/CapturedClipTimeline.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
using Processor = AudioPluginAudioProcessor;
using Wrapper = juce::AudioProcessor::WrapperType;
using teqo::test::FakeReply;
using teqo::test::FakeService;

constexpr int timelineTakeSamples = 44100;

// A main processor of the given wrapper at `rate`, holding one second of take and signed in.
std::unique_ptr<Processor> mainWithTake (Wrapper wrapper, double rate)
{
    auto processor = teqo::test::makeProcessor (wrapper, false);
    processor->setRateAndBufferSizeDetails (rate, 256);
    processor->clipPositionSampleRate = rate;

    for (int i = 0; i < timelineTakeSamples; ++i)
        processor->recordBuffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.05f));

    processor->recordBufferLen = timelineTakeSamples;
    // The standalone program tunes takes by default; these tests want plain ones.
    processor->sourceTuning.standaloneGlobalTuning = 0.0f;
    processor->voice = "Alto";
    processor->setAccountAccess ("singer", "token");
    processor->accountToken = "token";
    return processor;
}

CapturedClipTimeline& timelineOf (Processor& processor)
{
    auto* timeline = dynamic_cast<CapturedClipTimeline*> (processor.captureTimeline.get());
    if (timeline == nullptr)
        throw std::logic_error ("the processor has no capture timeline");
    return *timeline;
}
} // namespace

TEST (CapturedClipTimeline, OnlyAMainProcessorGetsATimelineWhenItKeepsATake)
{
    struct Case
    {
        const char* name;
        Wrapper wrapper;
        bool worker;
        bool expectTimeline;
    };

    const Case cases[] {
        { "Standalone", Wrapper::wrapperType_Standalone, false, true },
        { "PlugInWithoutAra", Wrapper::wrapperType_VST3, false, true },
        { "Worker", Wrapper::wrapperType_Standalone, true, false },
        { "NoWrapper", Wrapper::wrapperType_Undefined, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = teqo::test::makeProcessor (c.wrapper, c.worker);
        processor->recordBufferLen = 10;

        processor->retainCapturedClip();
        processor->retainCapturedClip();

        if (! c.expectTimeline)
        {
            EXPECT_EQ (processor->captureTimeline, nullptr);
            continue;
        }

        auto& timeline = timelineOf (*processor);
        EXPECT_EQ (timeline.clips().size(), 1u) << "saving the same clip again keeps one clip";
        EXPECT_EQ (timeline.countedClips(), 1);
        EXPECT_FALSE (timeline.clips().front()->state.isEmpty());
        EXPECT_FALSE (processor->timelineTransfer) << "the flag is set only while the state is saved";
    }
}

TEST (CapturedClipTimeline, MakesALoadedClipWorkerWithTheOwnersAccess)
{
    auto main = mainWithTake (Wrapper::wrapperType_VST3, 48000.0);
    main->noteServiceConnection (true);
    main->recordingLimitSeconds = 300;
    {
        const std::scoped_lock lock (main->cloudJobLock);
        main->audioRecoverySetting = juce::JSON::parse (R"({"enabled": true})");
        main->audioRecoverySettingToken = "token";
    }
    main->retainCapturedClip();
    auto& timeline = timelineOf (*main);
    const auto clip = timeline.activeJobClip();
    ASSERT_TRUE (clip.has_value());

    main->voice = "Tenor"; // changed after the save: the worker has the clip's state
    auto worker = timeline.makeWorker (clip->savedState);

    ASSERT_NE (worker, nullptr);
    EXPECT_TRUE (worker->isWorker());
    EXPECT_TRUE (worker->isClipWorker());
    EXPECT_FALSE (worker->isStandaloneClipWorker()) << "only the hand-over marks a standalone clip worker";
    EXPECT_EQ (worker->getSampleRate(), 48000.0);
    EXPECT_EQ (worker->getBlockSize(), 512);
    EXPECT_EQ (worker->voice, "Alto");
    EXPECT_EQ (worker->accountToken, "token");
    EXPECT_EQ (worker->recordingLimitSeconds.load(), 300);
    EXPECT_TRUE (worker->serviceOnline.load());
    {
        const std::scoped_lock lock (worker->cloudJobLock);
        EXPECT_EQ (worker->cloudAccessToken, "token");
        EXPECT_EQ (worker->accountAccessName, "singer");
        EXPECT_TRUE ((bool) worker->audioRecoverySetting["enabled"]);
        EXPECT_EQ (worker->audioRecoverySettingToken, "token");
    }

    for (const auto* unreadable : { "", "not a saved state", "<TeqoParameters" })
    {
        SCOPED_TRACE (unreadable);
        EXPECT_EQ (timeline.makeWorker (juce::MemoryBlock (unreadable, std::strlen (unreadable))), nullptr);
    }
}

TEST (CapturedClipTimeline, TheTickMirrorsTheActiveWorkerAndPassesOnTheAccess)
{
    auto main = mainWithTake (Wrapper::wrapperType_Standalone, 44100.0);
    main->retainCapturedClip();
    auto& timeline = timelineOf (*main);

    timeline.tick();
    EXPECT_FALSE (main->processing.load()) << "without a worker the processor keeps its own state";

    auto made = timeline.makeWorker (timeline.activeJobClip()->savedState);
    ASSERT_NE (made, nullptr);
    auto* worker = made.get();
    timeline.installActiveWorker (std::move (made));
    ASSERT_EQ (timeline.activeClipWorker(), worker);
    EXPECT_TRUE (timeline.activeJobClip()->hasWorker);

    worker->processing = true;
    worker->cloudJobPhase = teqo::cloudJobPhase::running;
    worker->cloudJobStartTime = 12.5;
    worker->cloudJobCancelPending = true;
    worker->statusMessage = "Could not connect to the server.";
    main->setAccountAccess ("singer", "renewed");

    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return main->processing.load(); }, 2000)) << "the 100 ms tick runs";
    EXPECT_EQ (main->cloudJobPhase.load(), teqo::cloudJobPhase::running);
    EXPECT_EQ (main->cloudJobStartTime.load(), 12.5);
    EXPECT_TRUE (main->cloudJobCancelPending.load());
    EXPECT_EQ (main->statusMessage, "Could not connect to the server.");
    {
        const std::scoped_lock lock (worker->cloudJobLock);
        EXPECT_EQ (worker->cloudAccessToken, "renewed");
    }

    // A new take becomes the active clip: its processor shows no job, while the old clip's goes on.
    main->beginWorkspaceSource (false, false);
    main->retainCapturedClip();
    ASSERT_EQ (timeline.activeClipWorker(), nullptr);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! main->processing.load(); }, 2000));
    EXPECT_EQ (main->cloudJobPhase.load(), teqo::cloudJobPhase::idle);
    EXPECT_FALSE (main->cloudJobCancelPending.load());
    EXPECT_TRUE (worker->processing.load());
    EXPECT_EQ (timeline.countedClips(), 2);
}

TEST (CapturedClipTimeline, TuningIsReadyUnlessAClipWantsTunedAudioThatIsMissing)
{
    auto main = mainWithTake (Wrapper::wrapperType_Standalone, 44100.0);
    main->retainCapturedClip();
    auto& timeline = timelineOf (*main);
    auto& clip = *timeline.clips().front();
    EXPECT_TRUE (timeline.tuningReady (false, false));

    main->sourceTuning.standaloneGlobalTuning = 0.5f;
    EXPECT_FALSE (timeline.tuningReady (false, false)) << "the clip follows the global tuning";

    // A render made for other settings does not count; under "chromatic" the key does not matter.
    clip.tunedSource = std::make_shared<juce::AudioBuffer<float>> (1, timelineTakeSamples);
    clip.tunedWith = teqo::SourceTuningSettings { 0.5f, 3, "chromatic" };
    EXPECT_TRUE (timeline.tuningReady (true, false));
    main->sourceTuning.standaloneGlobalTuningScale = "maj";
    EXPECT_FALSE (timeline.tuningReady (true, false));

    // A clip with its own tuning off needs nothing; a hidden clip is never waited for.
    clip.tuning.amount = 0.0f;
    EXPECT_TRUE (timeline.tuningReady (true, false));
    clip.tuning.amount = -1.0f;
    clip.hidden = true;
    EXPECT_TRUE (timeline.tuningReady (true, false));
    clip.hidden = false;

    // Only the standalone program tunes its takes.
    auto plugIn = mainWithTake (Wrapper::wrapperType_VST3, 44100.0);
    plugIn->sourceTuning.standaloneGlobalTuning = 0.5f;
    plugIn->retainCapturedClip();
    EXPECT_TRUE (timelineOf (*plugIn).tuningReady (true, false));
}

TEST (CapturedClipTimeline, AnEmptyTakeBringsBackThePreviousClip)
{
    struct Case
    {
        Wrapper wrapper;
        const char* message;
    };

    const Case cases[] {
        { Wrapper::wrapperType_Standalone, "No audio was recorded. Your clips have been kept." },
        { Wrapper::wrapperType_VST3, "Move the playhead outside existing audio, or turn on Overdub." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        auto main = mainWithTake (c.wrapper, 44100.0);
        main->retainCapturedClip();
        auto& timeline = timelineOf (*main);

        // The next take starts a new clip and records nothing.
        main->voice = "Tenor";
        main->recordBufferLen = 0;
        timeline.restoreEmptyCapture();

        EXPECT_EQ (main->voice, "Alto");
        EXPECT_EQ (main->statusMessage, c.message);
        EXPECT_FALSE (main->timelineTransfer);
        EXPECT_EQ (timeline.clips().size(), 1u);
    }
}

TEST (CapturedClipTimeline, AnEmptyHostTakeStillReachesTheViewsAfterThePreviousClipComesBack)
{
    auto main = mainWithTake (Wrapper::wrapperType_VST3, 48000.0);
    main->prepareToPlay (48000.0, 512);
    main->retainCapturedClip();
    teqo::test::RecordingTakeView view;
    main->takeView = &view;

    // A host take that ends before it captured anything.
    main->voice = "Tenor";
    main->recordBufferLen = 0;
    main->recordData = true;
    main->finishDawCapture();

    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&]
    {
        return std::find (view.calls.begin(), view.calls.end(), "takeFinished host") != view.calls.end();
    }, 2000)) << "the record controls must come back";
    EXPECT_EQ (main->voice, "Alto");
    EXPECT_EQ (main->statusMessage, "Move the playhead outside existing audio, or turn on Overdub.");
    main->takeView = nullptr;
}

//==============================================================================
struct MainProcessorJob : ::testing::Test
{
    FakeService service;
    teqo::test::ScopedServiceEnvironment environment { service };

    void SetUp() override
    {
        service.on ("GET", "/", FakeReply::text ("up"));
        service.on ("GET", "/v1/jobs/audio-transport", FakeReply::text ("", 404));
        service.on ("POST", "/v1/jobs", teqo::test::jobStateReply ("queued", 0, {}, 202));
        service.on ("GET", teqo::test::fakeJobPath, teqo::test::jobStateReply ("running", 1));
        // The job stays running for the whole test.
        service.on ("GET", teqo::test::fakeJobPath + "/wait", teqo::test::jobStateReply ("running", 1).withDelay (20000));
    }

    std::vector<teqo::test::RecordedRequest> jobCreations() const
    {
        std::vector<teqo::test::RecordedRequest> found;
        for (const auto& request : service.requests())
            if (request.method == "POST" && request.path == "/v1/jobs")
                found.push_back (request);
        return found;
    }
};

TEST_F (MainProcessorJob, AStandaloneTakeRunsOnItsClipWorkerAndIsMirrored)
{
    auto main = mainWithTake (Wrapper::wrapperType_Standalone, 44100.0);
    main->noteServiceConnection (true);
    constexpr auto settings = R"({"voice": "Alto", "username": "singer"})";

    main->startCloudProcessing (settings, "take.wav");

    ASSERT_NE (main->captureTimeline, nullptr);
    auto* worker = main->captureTimeline->activeClipWorker();
    ASSERT_NE (worker, nullptr);
    EXPECT_TRUE (worker->isStandaloneClipWorker());
    EXPECT_TRUE (main->processing.load()) << "mirrored at once";
    EXPECT_EQ (main->cloudJobPhase.load(), teqo::cloudJobPhase::creating);
    EXPECT_EQ (main->uploadThread, nullptr) << "the main processor never runs the job itself";

    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! jobCreations().empty() && worker->uploadThread != nullptr; }, 20000))
        << worker->statusMessage;

    // Pressing process again while the worker runs does nothing.
    main->processing = false;
    main->startCloudProcessing (settings, "take.wav");
    EXPECT_EQ (main->captureTimeline->activeClipWorker(), worker);
    EXPECT_EQ (timelineOf (*main).clips().size(), 1u);

    // The tick brings the worker's job back into the main processor.
    main->cloudJobPhase = teqo::cloudJobPhase::idle;
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&]
    {
        return main->processing.load() && main->cloudJobPhase.load() == worker->cloudJobPhase.load()
            && main->cloudJobPhase.load() != teqo::cloudJobPhase::idle;
    }, 5000));
    EXPECT_EQ (main->statusMessage, "");

    teqo::test::runMessageLoopFor (300);
    const auto creations = jobCreations();
    ASSERT_EQ (creations.size(), 1u) << "one job for one take";
    const auto& parts = creations.front().formParts;
    const auto audio = std::find_if (parts.begin(), parts.end(), [] (const auto& part) { return part.name == "toprocess"; });
    ASSERT_NE (audio, parts.end());
    EXPECT_EQ (audio->content.substr (0, 4), "RIFF") << "the worker uploads the rendered take";
    EXPECT_GE (audio->content.size(), (size_t) timelineTakeSamples * 2) << "the whole second of 16-bit mono";
}
