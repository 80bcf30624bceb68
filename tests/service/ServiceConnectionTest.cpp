#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

TEST (ServiceConnection, StartsUnknownAndRecordsOutcomes)
{
    std::atomic<bool> online { true };
    teqo::ServiceConnection connection (online);

    EXPECT_EQ (connection.snapshot().state, teqo::ServiceConnection::unknown);
    EXPECT_FALSE (connection.available());

    connection.record (true);
    EXPECT_TRUE (connection.available());
    EXPECT_TRUE (online.load());
    EXPECT_EQ (connection.generation(), 1u);

    // An outcome that does not change the state still counts.
    connection.record (true);
    EXPECT_EQ (connection.generation(), 2u);

    connection.record (false);
    EXPECT_EQ (connection.snapshot().state, teqo::ServiceConnection::unreachable);
    EXPECT_FALSE (online.load());
}

TEST (ServiceConnection, AProbeThatFinishesAfterAnotherOutcomeOnlyLowersTheCount)
{
    std::atomic<bool> online { false };
    teqo::ServiceConnection connection (online);

    const auto started = connection.beginProbe();
    EXPECT_TRUE (connection.snapshot().probing);

    connection.record (false); // a job reply while the probe runs
    connection.finishProbe (started, true);

    EXPECT_FALSE (connection.snapshot().probing);
    EXPECT_EQ (connection.snapshot().state, teqo::ServiceConnection::unreachable);
    EXPECT_FALSE (online.load());
    EXPECT_EQ (connection.generation(), 1u);
}

TEST (ServiceConnection, TwoProbesShowProbingUntilBothFinished)
{
    std::atomic<bool> online { false };
    teqo::ServiceConnection connection (online);

    const auto first = connection.beginProbe();
    const auto second = connection.beginProbe();
    EXPECT_EQ (connection.probesInFlight(), 2);

    connection.finishProbe (first, true);
    EXPECT_TRUE (connection.snapshot().probing);
    EXPECT_TRUE (online.load());

    // The first probe's outcome moved the generation on: the second is stale.
    connection.finishProbe (second, false);
    EXPECT_FALSE (connection.snapshot().probing);
    EXPECT_TRUE (connection.available());

    // Finishing more probes than began never drives the count below zero.
    connection.finishProbe (connection.generation(), false);
    EXPECT_EQ (connection.probesInFlight(), 0);
    EXPECT_FALSE (connection.available());
}

struct ConnectionReplyCase
{
    int status;
    const char* errorCode;
    bool expectReachable;
};

TEST (ServiceConnection, JobRepliesCountAsReachableUnlessTheServiceLooksDown)
{
    const std::vector<ConnectionReplyCase> cases {
        { 0, "", false },   { 200, "", true }, { 201, "", true },  { 404, "", true },
        { 401, "", true },  { 408, "", false }, { 429, "", false }, { 429, "too_many_jobs", true },
        { 429, "device_queue_full", true }, { 429, "rate_limited", false }, { 500, "", false },
        { 503, "too_many_jobs", false }, { 599, "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (teqo::serviceReachableAfterReply (c.status, c.errorCode), c.expectReachable)
            << c.status << " " << c.errorCode;
}

TEST (ServiceConnection, AResultMustLookLikeAWavFile)
{
    const auto bytesOf = [] (const char (&header)[13], size_t size)
    {
        juce::MemoryBlock block (size, true);
        block.copyFrom (header, 0, juce::jmin (size, sizeof (header) - 1));
        return block;
    };

    EXPECT_TRUE (teqo::serviceReachableAfterResult (bytesOf ("RIFF\x24\x00\x00\x00WAVE", 44)));
    EXPECT_FALSE (teqo::serviceReachableAfterResult (bytesOf ("RIFF\x24\x00\x00\x00WAVE", 43)));
    EXPECT_FALSE (teqo::serviceReachableAfterResult (bytesOf ("RIFX\x24\x00\x00\x00WAVE", 100)));
    EXPECT_FALSE (teqo::serviceReachableAfterResult (bytesOf ("RIFF\x24\x00\x00\x00" "AVI ", 100)));
    EXPECT_FALSE (teqo::serviceReachableAfterResult ({}));
}

TEST (ServiceConnection, AWorkerStartsWithItsOwnersReachability)
{
    auto owner = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    EXPECT_FALSE (owner->serviceOnline.load());

    // An owner that does not know yet hands over "unreachable", never "unknown".
    auto early = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, true);
    early->adoptServiceConnection (*owner);
    EXPECT_EQ (early->serviceConnection.snapshot().state, teqo::ServiceConnection::unreachable);

    owner->serviceConnection.record (true);
    EXPECT_TRUE (owner->serviceOnline.load());
    auto worker = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, true);
    worker->adoptServiceConnection (*owner);
    EXPECT_TRUE (worker->serviceOnline.load());

    // The records are not shared.
    owner->noteServiceConnection (false);
    EXPECT_FALSE (owner->serviceOnline.load());
    EXPECT_TRUE (worker->serviceConnection.available());
}

TEST (ServiceConnection, ConcurrentRecordsAndProbesFromSeveralThreadsKeepTheCounts)
{
    std::atomic<bool> online { false };
    teqo::ServiceConnection connection (online);
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&connection, t]
        {
            for (int i = 0; i < 2000; ++i)
            {
                const auto started = connection.beginProbe();
                connection.record ((i + t) % 2 == 0);
                connection.finishProbe (started, true);
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (connection.probesInFlight(), 0);
    EXPECT_GE (connection.generation(), 8000u);
    EXPECT_EQ (online.load(), connection.available());
}
TEST (ServiceConnection, ConcurrentOpposingOutcomesLeaveTheMirrorEqualToTheLastOne)
{
    // Two writers record opposite outcomes at the same moment; once both are done the
    // lock-free mirror must agree with the record, whichever of them came last.
    std::atomic<bool> online { false };
    teqo::ServiceConnection connection (online);
    int disagreements = 0;

    for (int round = 0; round < 2000; ++round)
    {
        std::atomic<int> ready { 0 };
        const auto writer = [&] (bool reachable)
        {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            connection.record (reachable);
        };

        std::thread up (writer, true);
        std::thread down (writer, false);
        up.join();
        down.join();

        disagreements += online.load() != connection.available() ? 1 : 0;
    }

    EXPECT_EQ (disagreements, 0);
}
} // namespace
