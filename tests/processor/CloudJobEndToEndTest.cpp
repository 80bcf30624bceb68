#include "processor/jobs/CloudPreparationThread.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using teqo::test::FakeReply;
using teqo::test::FakeService;

constexpr int signedInTakeSamples = 44100; // as processorWithSignedInTake holds
using teqo::test::fakeJobPath;

// A worker holding a take, whose connectivity probe finds the service reachable.
std::unique_ptr<AudioPluginAudioProcessor> workerWithTake()
{
    auto processor = teqo::test::processorWithSignedInTake (true);
    processor->checkInternetConnection = [] (std::function<void()> onReachable, std::function<void (const juce::String&)>)
    {
        juce::MessageManager::callAsync (std::move (onReachable));
    };
    return processor;
}

void startJob (AudioPluginAudioProcessor& processor)
{
    processor.startCloudProcessing (R"({"voice": "Alto", "username": "singer", "access_token": "token"})", "take.wav");
}

FakeReply transportReply (bool flac)
{
    if (! flac)
        return FakeReply::text ("", 404);

    return FakeReply::json (juce::JSON::parse (R"({"schema_version": 1, "upload": {"codec": "flac", "sample_rate": 44100, "bits_per_sample": 16}})"));
}

struct CloudJobEndToEnd : ::testing::Test
{
    FakeService service;
    teqo::test::ScopedServiceEnvironment environment { service };

    void scriptJob (bool flac, int longPollDelayMs)
    {
        service.on ("GET", "/v1/jobs/audio-transport", transportReply (flac));
        service.on ("POST", "/v1/jobs", teqo::test::jobStateReply ("queued", 0, {}, 202));
        service.on ("GET", fakeJobPath, teqo::test::jobStateReply ("running", 1));
        service.on ("GET", fakeJobPath + "/wait", teqo::test::jobStateReply ("succeeded", 2).withDelay (longPollDelayMs));
        service.on ("GET", fakeJobPath + "/result",
                    teqo::test::audioResultReply (teqo::test::encodeAudio ("wav", teqo::test::testSignal (2, 48000), 48000.0, 16)));
    }

    std::vector<teqo::test::RecordedRequest> requestsTo (const std::string& method, const std::string& path) const
    {
        std::vector<teqo::test::RecordedRequest> found;

        for (auto& request : service.requests())
            if (request.method == method && request.path == path)
                found.push_back (request);

        return found;
    }
};
} // namespace

TEST_F (CloudJobEndToEnd, ATakeIsProcessedAndPlacedOnItsClip)
{
    for (const auto flac : { false, true })
    {
        SCOPED_TRACE (flac ? "FLAC upload" : "WAV upload");
        const auto requestsBefore = service.requestCount();
        scriptJob (flac, 0);
        auto processor = workerWithTake();

        startJob (*processor);
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&]
        {
            return processor->processedAvailable.load() && ! processor->processing.load()
                && processor->cloudJobPhase.load() == teqo::cloudJobPhase::idle;
        }, 30000)) << processor->statusMessage;

        EXPECT_EQ (processor->statusMessage, "");
        EXPECT_EQ (processor->processedBuffer.getNumSamples(), signedInTakeSamples) << "the result is fitted to the take";
        EXPECT_GT (processor->processedBuffer.getMagnitude (0, 0, signedInTakeSamples), 0.1f);
        EXPECT_TRUE (juce::File (processor->processedRecordingFilePath).existsAsFile());

        const auto creations = requestsTo ("POST", "/v1/jobs");
        ASSERT_EQ (creations.size(), flac ? 2u : 1u) << "one job creation per take";
        const auto& upload = creations.back();
        const auto audioPart = std::find_if (upload.formParts.begin(), upload.formParts.end(),
                                             [] (auto& part) { return part.name == "toprocess"; });
        ASSERT_NE (audioPart, upload.formParts.end());
        EXPECT_EQ (audioPart->content.substr (0, 4), flac ? "fLaC" : "RIFF");

        auto polled = false;
        const auto all = service.requests();
        for (auto i = requestsBefore; i < all.size(); ++i)
            polled = polled || all[i].path == fakeJobPath + "/wait";
        EXPECT_TRUE (polled) << "the job is followed through the long poll";
    }
}

TEST_F (CloudJobEndToEnd, DestroyingTheProcessorDuringALongPollReturnsPromptly)
{
    scriptJob (false, 30000);
    auto processor = workerWithTake();

    startJob (*processor);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! requestsTo ("GET", fakeJobPath + "/wait").empty(); }, 20000));

    const auto started = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (15)) << "teardown waited for the 30-second long poll";
    ASSERT_TRUE (teqo::test::deliverPostedMessages());
}

TEST_F (CloudJobEndToEnd, OnceTheUploadThreadRunsTheStartCannotBeCancelled)
{
    scriptJob (false, 30000);
    auto processor = workerWithTake();

    startJob (*processor);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processor->uploadThread != nullptr; }, 20000));

    EXPECT_FALSE (processor->cancelCloudJobStartup());
    EXPECT_TRUE (processor->processing.load());
    EXPECT_EQ (processor->statusMessage, "");
}

namespace
{
// The long poll answers only once the test lets it (or after 20 s), so a test can change the
// processor while the job thread waits for its job.
struct HeldLongPoll
{
    std::atomic<bool> released { false };

    FakeService::Handler handler()
    {
        return [this] (const teqo::test::RecordedRequest&)
        {
            for (int waited = 0; ! released.load() && waited < 20000; waited += 5)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            return teqo::test::jobStateReply ("succeeded", 2);
        };
    }
};

bool isWaitingForItsJob (const FakeService& service)
{
    for (auto& request : service.requests())
        if (request.path == fakeJobPath + "/wait")
            return true;

    return false;
}
} // namespace

TEST_F (CloudJobEndToEnd, AJobSavedWhileItRunsIsResumedOnceAfterReloadAndSignIn)
{
    HeldLongPoll longPoll;
    scriptJob (false, 0);
    service.on ("GET", fakeJobPath + "/wait", longPoll.handler());

    juce::MemoryBlock saved;
    juce::String clipId;
    {
        auto first = workerWithTake();
        startJob (*first);
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return isWaitingForItsJob (service); }, 20000));

        // The host saves the project while the job runs, then the project is closed.
        first->getStateInformation (saved);
        clipId = first->workspace.getClipId();
    }

    longPoll.released = true;
    auto second = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_Undefined, true);
    second->setRateAndBufferSizeDetails (44100.0, 512);
    second->prepareToPlay (44100.0, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (second->savedCloudJobPending.load());

    second->setAccountAccess ("singer", "token");
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return second->processedAvailable.load() && ! second->processing.load(); }, 30000))
        << second->statusMessage;

    EXPECT_EQ (requestsTo ("POST", "/v1/jobs").size(), 1u) << "the saved job is found again, never created twice";
    EXPECT_EQ (second->workspace.getClipId(), clipId);
    EXPECT_TRUE (juce::File (second->processedRecordingFilePath.get()).existsAsFile());
}

TEST_F (CloudJobEndToEnd, ALoadEndsTheJobOfThePreviousClip)
{
    HeldLongPoll longPoll;
    scriptJob (false, 0);
    service.on ("GET", fakeJobPath + "/wait", longPoll.handler());
    auto processor = workerWithTake();
    juce::MemoryBlock otherClip;
    teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_Undefined, true)->getStateInformation (otherClip);

    startJob (*processor);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return isWaitingForItsJob (service); }, 20000));

    processor->setStateInformation (otherClip.getData(), (int) otherClip.getSize());
    longPoll.released = true;

    EXPECT_EQ (processor->uploadThread, nullptr) << "ended by the load, before it returned";
    EXPECT_EQ (processor->cloudPreparationThread, nullptr);
    EXPECT_FALSE (processor->processing.load());
    teqo::test::runMessageLoopFor (200);
    EXPECT_FALSE (processor->processedAvailable.load());
    EXPECT_EQ (processor->processedBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor->cloudJobPhase.load(), teqo::cloudJobPhase::idle);
}

TEST_F (CloudJobEndToEnd, AResultWhoseClipWasReplacedByANewTakeIsKeptForItsOwnClip)
{
    HeldLongPoll longPoll;
    scriptJob (false, 0);
    service.on ("GET", fakeJobPath + "/wait", longPoll.handler());
    auto processor = workerWithTake();

    startJob (*processor);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return isWaitingForItsJob (service); }, 20000));

    // A new take begins a new source while the job's thread still waits.
    const auto jobClip = processor->workspace.getClipId();
    processor->beginWorkspaceSource (false, false);
    longPoll.released = true;

    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! processor->processing.load(); }, 30000));
    EXPECT_EQ (processor->processedBuffer.getNumSamples(), 0) << "never swapped into the new clip";
    EXPECT_FALSE (processor->processedAvailable.load());
    EXPECT_TRUE (processor->processedRecordingFilePath.isEmpty());
    EXPECT_EQ (processor->cloudJobPhase.load(), teqo::cloudJobPhase::idle);

    const auto kept = processor->workspace.localResult (teqo::test::fakeJobId);
    EXPECT_EQ (kept["id"].toString(), jobClip);
    EXPECT_TRUE (juce::File (kept["resultPath"].toString()).existsAsFile());
    EXPECT_TRUE (processor->workspace.resultSnapshot()["resultJobId"].toString().isEmpty()) << "the new clip has no result";
}

TEST_F (CloudJobEndToEnd, AJobMadeAfterAVocalPreviewNamesIt)
{
    scriptJob (false, 0);
    auto processor = workerWithTake();
    processor->setVocalPreviewAttribution ("7c9e6679-7425-40de-944b-e07fc1f90ae7", "Alto", "", 0);

    startJob (*processor);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return processor->processedAvailable.load() && ! processor->processing.load(); }, 30000))
        << processor->statusMessage;

    const auto creations = requestsTo ("POST", "/v1/jobs");
    ASSERT_EQ (creations.size(), 1u);
    const auto metadata = std::find_if (creations[0].formParts.begin(), creations[0].formParts.end(), [] (auto& part) { return part.name == "metadata"; });
    ASSERT_NE (metadata, creations[0].formParts.end());
    EXPECT_NE (metadata->content.find ("7c9e6679-7425-40de-944b-e07fc1f90ae7"), std::string::npos) << metadata->content;
}
