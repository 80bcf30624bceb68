#include "processor/jobs/CloudPreparationThread.h"
#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/processor/ProcessorTestAccount.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Clip = CapturedClipTimeline::Clip;

// Counts the host's notices of a non-parameter state change.
struct HostNotices final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { count += details.nonParameterStateChanged ? 1 : 0; }
    int count = 0;
};

struct ClipWorkers : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
    CapturedClipTimeline& timeline = timelineOf (*main);

    AudioPluginAudioProcessor& runJob (Clip& clip, const juce::String& jobId, float value) { return startClipJob (timeline, clip, jobId, value); }

    static void finishJob (AudioPluginAudioProcessor& worker, const juce::String& jobId, float value) { finishClipJob (worker, jobId, value); }

    bool mainKnowsJob (const juce::String& id) const
    {
        const auto state = main->workspace.snapshot();

        if (const auto* jobs = state["jobs"].getArray())
            for (const auto& job : *jobs)
                if (job["id"].toString() == id)
                    return true;
        return false;
    }
};
} // namespace

TEST_F (ClipWorkers, JobsAreMergedEveryTickAndOnlyTheActiveClipsStatusIsShown)
{
    auto& first = recordTake (*main, 0.0, 0.5, 0.1f);
    auto& second = recordTake (*main, 1.0, 0.5, 0.2f);
    ASSERT_EQ (timeline.activeClip(), &second);
    runJob (first, "job-first", 0.1f);
    runJob (second, "job-second", 0.2f);

    // While a take records, the tick leaves everything alone.
    main->recordData = true;
    timeline.tick();
    EXPECT_FALSE (mainKnowsJob ("job-first"));
    main->recordData = false;

    timeline.tick();
    EXPECT_TRUE (mainKnowsJob ("job-first")) << "every worker's jobs reach the page";
    EXPECT_TRUE (mainKnowsJob ("job-second"));
    EXPECT_EQ (main->statusMessage, "Processing job-second");
    EXPECT_TRUE (main->processing.load());
    EXPECT_EQ (main->cloudJobPhase.load(), 3);
    EXPECT_NE (first.worker, nullptr) << "running jobs keep their workers";
    EXPECT_NE (second.worker, nullptr);
}

TEST_F (ClipWorkers, AWorkerIsKeptWhileAnyOfItsThreadsRuns)
{
    auto& clip = recordTake (*main, 0.0, 0.5, 0.1f);
    auto& worker = runJob (clip, "job-1", 0.1f);
    finishJob (worker, "job-1", 0.7f);

    juce::WaitableEvent release;
    worker.cloudPreparationThread = std::make_unique<CloudPreparationThread> ([&release] { release.wait (10000); });
    ASSERT_TRUE (worker.cloudPreparationThread->startThread());

    timeline.tick();
    EXPECT_NE (clip.worker, nullptr) << "an idle phase with a thread still running is not the end";

    release.signal();
    ASSERT_TRUE (worker.cloudPreparationThread->waitForThreadToExit (5000));
    timeline.tick();
    EXPECT_EQ (clip.worker, nullptr);
}

TEST_F (ClipWorkers, TheActiveClipsFinishedJobIsLoadedWithOneHostNotice)
{
    auto& first = recordTake (*main, 0.0, 0.5, 0.1f);
    auto& second = recordTake (*main, 1.0, 0.5, 0.2f);
    finishJob (runJob (first, "job-first", 0.1f), "job-first", 0.6f);
    finishJob (runJob (second, "job-second", 0.2f), "job-second", 0.8f);

    HostNotices notices;
    main->addListener (&notices);
    timeline.tick();
    main->removeListener (&notices);

    EXPECT_EQ (first.worker, nullptr);
    EXPECT_EQ (second.worker, nullptr);
    EXPECT_GE (notices.count, 1);
    EXPECT_LE (notices.count, 2) << "one notice for the drops (and at most the reload's own)";
    EXPECT_TRUE (main->processedAvailable.load()) << "the active clip is loaded again with its result";
    EXPECT_EQ (main->processedBuffer.getSample (0, 10), takeSample (0.8f, 10));
    EXPECT_EQ (first.processed.read().getSample (0, 10), takeSample (0.6f, 10)) << "the other clip keeps its result";
    EXPECT_FALSE (main->processing.load());
    EXPECT_TRUE (main->workspace.localResult ("job-first").isObject());
}

TEST_F (ClipWorkers, ASplitParentsResultIsSlicedIntoItsPieces)
{
    auto& parent = recordTake (*main, 0.0, 4.0, 0.1f);
    const auto parentId = parent.id;
    auto& worker = runJob (parent, "job-parent", 0.1f);
    auto& take = recordTake (*main, 1.0, 1.0, 0.2f);
    ASSERT_TRUE (parent.hidden);

    std::vector<Clip*> pieces;
    for (const auto& clip : timeline.clips())
        if (clip->pendingParent == parentId)
            pieces.push_back (clip.get());
    ASSERT_EQ (pieces.size(), 2u) << "the pieces wait for their parent's result";

    finishJob (worker, "job-parent", 0.5f);
    parent.keptForUndo = false;
    timeline.tick();

    EXPECT_EQ (timeline.find (parentId), nullptr) << "the finished parent goes when no edit keeps it";
    EXPECT_EQ (timeline.activeClip(), &take);

    for (auto* piece : pieces)
    {
        SCOPED_TRACE (piece->start);
        EXPECT_TRUE (piece->pendingParent.isEmpty());
        const auto offset = (int) std::llround (piece->start * 48000.0);
        ASSERT_EQ (piece->processed.read().getNumSamples(), (int) std::llround (piece->duration * 48000.0));
        EXPECT_EQ (piece->processed.read().getSample (0, 0), takeSample (0.5f, offset)) << "the slice under the piece";
        EXPECT_DOUBLE_EQ (piece->processedOffset, 0.0);
        EXPECT_FLOAT_EQ (piece->blend, 1.0f) << "the parent's blend with its new result";

        const auto workspace = jsonOf (piece->state, "workspace");
        EXPECT_EQ (workspace["resultJobId"].toString(), "job-parent");
        ASSERT_TRUE (workspace["inheritedHistoryJobs"].isArray());
        EXPECT_TRUE (workspace["inheritedHistoryJobs"].getArray()->contains ("job-parent"));
    }
}

// A piece that takes its share of the parent's result is written to new files; the files it
// had are deleted once the new ones are there, as nothing names them any more.
TEST_F (ClipWorkers, APieceGivenItsResultDeletesTheFilesItReplaced)
{
    auto& parent = recordTake (*main, 0.0, 4.0, 0.1f);
    const auto parentId = parent.id;
    auto& worker = runJob (parent, "job-parent", 0.1f);
    recordTake (*main, 1.0, 1.0, 0.2f);

    const auto recordingOf = [] (const Clip& clip) { return juce::File (stateOf (clip.state).getProperty ("userRecordingFilePath").toString()); };
    std::vector<std::pair<Clip*, juce::File>> pieces;

    for (const auto& clip : timeline.clips())
        if (clip->pendingParent == parentId)
            pieces.emplace_back (clip.get(), recordingOf (*clip));

    ASSERT_EQ (pieces.size(), 2u);

    finishJob (worker, "job-parent", 0.5f);
    timeline.tick();

    for (const auto& [piece, before] : pieces)
    {
        ASSERT_TRUE (piece->pendingParent.isEmpty());
        EXPECT_TRUE (before.getParentDirectory() == timeline.clipFolder);
        EXPECT_FALSE (before.existsAsFile()) << "the replaced recording file";
        EXPECT_TRUE (recordingOf (*piece).existsAsFile());
        EXPECT_TRUE (juce::File (stateOf (piece->state).getProperty ("processedRecordingFilePath").toString()).existsAsFile());
    }
}

TEST_F (ClipWorkers, AFailedJobStillFreesThePiecesOfItsClip)
{
    auto& parent = recordTake (*main, 0.0, 4.0, 0.1f);
    const auto parentId = parent.id;
    auto& worker = runJob (parent, "job-parent", 0.1f);
    recordTake (*main, 1.0, 1.0, 0.2f);

    worker.processing = false;
    worker.cloudJobPhase = 0;
    timeline.tick();

    for (const auto& clip : timeline.clips())
    {
        EXPECT_TRUE (clip->pendingParent.isEmpty());

        if (clip->id != parentId)
        {
            EXPECT_EQ (clip->processed.read().getNumSamples(), 0);
        }
    }
}

// A finished job's result delivery is reported from its worker's own queue, behind whatever
// report went before: the worker stays until its queue is empty, so the report reaches the service.
TEST_F (ClipWorkers, AFinishedWorkerStaysUntilItsQueuedReportsReachTheService)
{
    FakeService service;
    ScopedServiceEnvironment environment { service };
    const std::string earlier = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    const std::string finished = "3f2504e0-4f89-41d3-9a0c-0305e82c3302";
    service.on ("POST", "/v1/jobs/" + earlier + "/result-received", FakeReply::json (juce::var()).withDelay (400));
    service.on ("POST", "/v1/jobs/" + finished + "/result-received", FakeReply::json (juce::var()));
    signInProcessor (*main, "token");

    auto& clip = recordTake (*main, 0.0, 0.5, 0.1f);
    auto& worker = runJob (clip, finished, 0.1f);
    timeline.tick();
    finishJob (worker, finished, 0.7f);
    worker.confirmResultDelivery (earlier);
    worker.confirmResultDelivery (finished);

    timeline.tick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { timeline.tick(); return clip.worker == nullptr; }, 10000));
    ASSERT_TRUE (service.waitForRequests (2));
    EXPECT_EQ (service.lastRequest().path, "/v1/jobs/" + finished + "/result-received");
}
} // namespace teqo::test
