#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace
{
using teqo::test::FakeReply;
using teqo::test::FakeService;

constexpr int takeSamples = 44100; // as processorWithSignedInTake holds
const std::string jobPath = teqo::test::fakeJobPath;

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
        service.on ("GET", jobPath, teqo::test::jobStateReply ("running", 1));
        service.on ("GET", jobPath + "/wait", teqo::test::jobStateReply ("succeeded", 2).withDelay (longPollDelayMs));
        service.on ("GET", jobPath + "/result",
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
        EXPECT_EQ (processor->processedBuffer.getNumSamples(), takeSamples) << "the result is fitted to the take";
        EXPECT_GT (processor->processedBuffer.getMagnitude (0, 0, takeSamples), 0.1f);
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
            polled = polled || all[i].path == jobPath + "/wait";
        EXPECT_TRUE (polled) << "the job is followed through the long poll";
    }
}

TEST_F (CloudJobEndToEnd, DestroyingTheProcessorDuringALongPollReturnsPromptly)
{
    scriptJob (false, 30000);
    auto processor = workerWithTake();

    startJob (*processor);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return ! requestsTo ("GET", jobPath + "/wait").empty(); }, 20000));

    const auto started = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5)) << "teardown waited for the long poll";
    teqo::test::runMessageLoopFor (50);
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
