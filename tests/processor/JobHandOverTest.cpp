#include "ara/AraClipSynchronizerLink.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/ProcessorTimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Processor = AudioPluginAudioProcessor;
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr auto handOverSettings = R"({"voice": "Alto", "username": "singer"})";
constexpr int handedOverTakeSamples = 4410;

// The worker's probe never answers, so its start stays where the hand-over left it.
void holdProbe (Processor& processor)
{
    processor.checkInternetConnection = [] (std::function<void()>, std::function<void (const juce::String&)>) {};
}

void fillTake (Processor& processor)
{
    for (int i = 0; i < handedOverTakeSamples; ++i)
        processor.recordBuffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.05f));
    processor.recordBufferLen = handedOverTakeSamples;
}

juce::AudioPlayHead::PositionInfo position (std::optional<std::int64_t> samples, std::optional<double> seconds)
{
    juce::AudioPlayHead::PositionInfo info;
    if (samples.has_value())
        info.setTimeInSamples (*samples);
    if (seconds.has_value())
        info.setTimeInSeconds (*seconds);
    return info;
}

// A main processor with a take, a recording timeline with one active clip and the worker
// the timeline makes for it.
struct TimelineFixture
{
    std::unique_ptr<Processor> processor;
    teqo::test::RecordingTimeline* timeline = nullptr;

    explicit TimelineFixture (Wrapper wrapper)
        : processor (teqo::test::makeProcessor (wrapper, false))
    {
        auto made = std::make_unique<teqo::test::RecordingTimeline>();
        timeline = made.get();
        processor->captureTimeline = std::move (made);
        fillTake (*processor);
        processor->processedBuffer.setSize (1, 100);
        processor->processedBuffer.clear();
        processor->processedBuffer.setSample (0, 7, 0.5f);

        teqo::TimelineJobClip clip;
        clip.sourceStart = 0.02;
        clip.duration = 0.05;
        clip.trimmed = true;
        clip.resultSourceStart = 0.01;
        clip.tuningAmount = 0.0f;
        clip.tuningKey = 3;
        clip.tuningScale = "maj";
        timeline->jobClip = clip;
        timeline->prepareWorker = [] (Processor& worker) { holdProbe (worker); };
    }

    Processor* worker() const { return timeline->ownedWorker.get(); }
};

TEST (JobHandOver, AStandaloneTakeGoesToAStandaloneClipWorkerAndIsMirroredAtOnce)
{
    TimelineFixture fixture (Wrapper::wrapperType_Standalone);
    auto& main = *fixture.processor;
    main.sourceTuning.standaloneGlobalTuning = 0.0f;
    main.sourceTuning.standaloneGlobalTuningKey = 5;
    main.sourceTuning.standaloneGlobalTuningScale = "min";
    fixture.timeline->prepareWorker = [] (Processor& worker)
    {
        holdProbe (worker);
        // A job the clip's state was resuming gives way to the new one.
        worker.savedCloudJobPending = true;
        worker.savedJobTimer = std::make_unique<teqo::ProcessorTimer> ([] {});
        worker.processing = true;
        worker.cloudJobPhase = 8;
    };

    main.startCloudProcessing (handOverSettings, {});

    auto* worker = fixture.worker();
    ASSERT_NE (worker, nullptr);
    EXPECT_TRUE (worker->isStandaloneClipWorker());
    EXPECT_EQ (worker->standaloneClipSourceStart, 0.02);
    EXPECT_EQ (worker->standaloneClipViewDuration, 0.05);
    EXPECT_EQ (worker->standaloneResultSourceStart, 0.01);
    EXPECT_EQ (worker->sourceTuning.standaloneGlobalTuningKey, 5);
    EXPECT_EQ (worker->sourceTuning.standaloneGlobalTuningScale, "min");
    EXPECT_EQ (worker->sourceTuning.standaloneClipTuningKey, 3);
    EXPECT_EQ (worker->sourceTuning.standaloneClipTuningScale, "maj");
    EXPECT_EQ (worker->recordBufferLen.load(), handedOverTakeSamples);
    EXPECT_EQ (worker->recordBuffer.getSample (0, 100), main.recordBuffer.getSample (0, 100));
    EXPECT_EQ (worker->processedBuffer.getSample (0, 7), 0.5f);
    EXPECT_EQ (worker->getBlockSize(), 512);
    EXPECT_EQ (worker->clipPositionSampleRate, main.clipPositionSampleRate);
    EXPECT_FALSE (worker->savedCloudJobPending.load());
    EXPECT_EQ (worker->savedJobTimer, nullptr);

    // The worker started the new job itself; the main processor mirrors it.
    EXPECT_EQ (worker->cloudJobPhase.load(), teqo::cloudJobPhase::creating);
    EXPECT_TRUE (main.processing.load());
    EXPECT_EQ (main.cloudJobPhase.load(), worker->cloudJobPhase.load());
    EXPECT_EQ (main.cloudJobStartTime.load(), worker->cloudJobStartTime.load());
    EXPECT_EQ (fixture.timeline->calls,
               (std::vector<std::string> { "saveActive", "saveActive", "clearActivePendingParent", "makeWorker", "installActiveWorker" }));

    // Pressing process again while the worker runs does nothing.
    main.processing = false;
    fixture.timeline->calls.clear();
    main.startCloudProcessing (handOverSettings, {});
    EXPECT_EQ (fixture.worker(), worker);
    EXPECT_EQ (std::count (fixture.timeline->calls.begin(), fixture.timeline->calls.end(), "makeWorker"), 0);
    EXPECT_FALSE (main.processing.load());
}

TEST (JobHandOver, WorkerPositionsAreReexpressedInTheHandingRate)
{
    struct Case
    {
        const char* name;
        double workerRate;
        juce::AudioPlayHead::PositionInfo start;
        std::int64_t expectedSamples;
        double expectedSeconds;
    };

    // The handing processor runs at 44100 Hz.
    const Case cases[] {
        { "FromSeconds", 48000.0, position (48000, 1.0), 44100, 1.0 },
        { "SecondsWinOverSamples", 48000.0, position (12345, 2.0), 88200, 2.0 },
        { "FromSamplesAtTheWorkerRate", 48000.0, position (96000, std::nullopt), 88200, 2.0 },
        { "NonFiniteSecondsUseSamples", 22050.0, position (22050, std::numeric_limits<double>::quiet_NaN()), 44100, 1.0 },
        { "SameRate", 44100.0, position (4410, std::nullopt), 4410, 0.1 },
        { "UnknownWorkerRateLeavesIt", 0.0, position (96000, std::nullopt), 96000, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimelineFixture fixture (Wrapper::wrapperType_VST3);
        fixture.processor->clipPositionSampleRate = 44100.0;
        fixture.timeline->prepareWorker = [&c] (Processor& worker)
        {
            holdProbe (worker);
            worker.clipPositionSampleRate = c.workerRate;
            worker.startPos = c.start;
        };

        fixture.processor->startCloudProcessing (handOverSettings, {});

        auto* worker = fixture.worker();
        ASSERT_NE (worker, nullptr);
        ASSERT_TRUE (worker->startPos.hasValue());
        EXPECT_EQ (*worker->startPos->getTimeInSamples(), c.expectedSamples);
        if (c.expectedSeconds >= 0.0)
        {
            EXPECT_DOUBLE_EQ (*worker->startPos->getTimeInSeconds(), c.expectedSeconds);
        }
        EXPECT_FALSE (worker->endPos.hasValue());
        EXPECT_EQ (worker->clipPositionSampleRate, 44100.0);
    }
}

TEST (JobHandOver, APlugInWithoutAraGetsAPlainClipWorker)
{
    TimelineFixture fixture (Wrapper::wrapperType_VST3);

    fixture.processor->startCloudProcessing (handOverSettings, {});

    auto* worker = fixture.worker();
    ASSERT_NE (worker, nullptr);
    EXPECT_TRUE (worker->isClipWorker());
    EXPECT_FALSE (worker->isStandaloneClipWorker());
    EXPECT_EQ (worker->standaloneClipSourceStart, 0.0);
    EXPECT_EQ (worker->standaloneClipViewDuration, -1.0);
    EXPECT_EQ (worker->sourceTuning.standaloneClipTuningKey, 0);
    EXPECT_TRUE (fixture.processor->processing.load());
}

TEST (JobHandOver, EveryRefusalOfTheClipWorkerIsSilent)
{
    using Setup = std::function<void (TimelineFixture&)>;
    struct Case
    {
        const char* name;
        Setup setup;
    };

    const Case cases[] {
        { "NoActiveClip", [] (TimelineFixture& f) { f.timeline->jobClip.reset(); } },
        { "ClipAlreadyProcessing", [] (TimelineFixture& f) { f.timeline->jobClip->hasWorker = true; } },
        { "WorkerNotMade", [] (TimelineFixture& f) { f.timeline->canMakeWorker = false; } },
        { "TuningRendersNotReady", [] (TimelineFixture& f) { f.timeline->tuningIsReady = false; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimelineFixture fixture (Wrapper::wrapperType_VST3);
        c.setup (fixture);

        fixture.processor->startCloudProcessing (handOverSettings, {});

        EXPECT_EQ (fixture.worker(), nullptr);
        EXPECT_FALSE (fixture.processor->processing.load());
        EXPECT_EQ (fixture.processor->cloudJobPhase.load(), 0);
        EXPECT_TRUE (fixture.processor->statusMessage.isEmpty());
    }
}

// A clip synchroniser whose active region takes a job when the test gives it a worker.
class RegionSynchronizer final : public teqo::AraClipSynchronizerLink
{
public:
    explicit RegionSynchronizer (Processor& ownerToUse) : processor (ownerToUse) {}

    Processor& owner() override { return processor; }
    teqo::AraDocumentController* documentController() const override { return processor.getDocumentController(); }
    void setLastChangeTime (double) override {}
    void makeActive() override {}
    bool activeTargetExists() const override { return regionWorker != nullptr; }
    AraClipSynchronizerLink* selectedRegionOwner() const override { return nullptr; }
    AraClipSynchronizerLink* currentRegionOwner() const override { return nullptr; }
    void synchronizeOwner() override {}

    Processor* processingTarget (bool resumeJob) override
    {
        targetRequests.push_back (resumeJob);
        return regionWorker.get();
    }

    void setLastActivityTime (double milliseconds) override { lastActivity = milliseconds; }

    Processor& processor;
    std::unique_ptr<Processor> regionWorker;
    std::vector<bool> targetRequests;
    double lastActivity = 0.0;
};

TEST (JobHandOver, AnAraHostHandsTheJobToTheRegionWorkerWhenThereIsOne)
{
    for (const auto hasRegion : { true, false })
    {
        SCOPED_TRACE (hasRegion);
        RegionSynchronizer* synchronizer = nullptr;
        teqo::AraClipSynchronizerLink::factory() = [&synchronizer] (Processor& bound)
        {
            auto made = std::make_unique<RegionSynchronizer> (bound);
            synchronizer = made.get();
            return made;
        };
        teqo::test::SimulatedDocumentController document;
        auto main = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
        main->bindToARA (document);
        teqo::AraClipSynchronizerLink::factory() = nullptr;
        ASSERT_NE (synchronizer, nullptr);

        if (hasRegion)
        {
            synchronizer->regionWorker = teqo::test::makeProcessor (Wrapper::wrapperType_Undefined, true);
            fillTake (*synchronizer->regionWorker);
            holdProbe (*synchronizer->regionWorker);
        }
        const auto before = juce::Time::getMillisecondCounterHiRes();

        main->startCloudProcessing (handOverSettings, {});

        EXPECT_EQ (synchronizer->targetRequests, std::vector<bool> { false });
        EXPECT_EQ (main->processing.load(), hasRegion);
        if (hasRegion)
        {
            EXPECT_EQ (synchronizer->regionWorker->cloudJobPhase.load(), teqo::cloudJobPhase::creating);
            EXPECT_EQ (main->cloudJobPhase.load(), teqo::cloudJobPhase::creating);
            EXPECT_GE (synchronizer->lastActivity, before);
        }
        else
        {
            EXPECT_EQ (main->cloudJobPhase.load(), 0);
            EXPECT_EQ (synchronizer->lastActivity, 0.0);
        }
    }
}
} // namespace
