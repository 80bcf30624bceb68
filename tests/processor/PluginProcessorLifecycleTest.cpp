#include "account/BackgroundTasks.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/ProcessorTimer.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using teqo::test::runMessageLoopUntil;
using teqo::test::waitWithoutMessageLoop;

TEST (ProcessorLifecycle, IsCreatedAndDestroyedOnTheMessageThread)
{
    for (const auto worker : { false, true })
    {
        auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, worker);
        EXPECT_EQ (processor->recordBuffer.getNumChannels(), 2);
        EXPECT_EQ (processor->recordBuffer.getNumSamples(), 5'000'000);
        EXPECT_EQ (processor->recordBufferLen.load(), 0);
        EXPECT_TRUE (processor->workspace.getClipId().isNotEmpty());
        processor.reset();
    }
}

TEST (ProcessorLifecycle, EveryProcessorStartsWithItsOwnClip)
{
    auto main = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    auto worker = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, true);
    EXPECT_NE (main->workspace.getClipId(), worker->workspace.getClipId());
}

std::int64_t backgroundTaskOwners()
{
    auto& state = teqo::detail::backgroundTaskState();
    const std::lock_guard guard (state.lock);
    return state.ownerCount;
}

TEST (ProcessorLifecycle, EveryProcessorKeepsTheBackgroundRequestsAvailableWhileItLives)
{
    const auto ownersBefore = backgroundTaskOwners();
    {
        auto main = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
        auto worker = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, true);
        // Each processor owns the pool itself and through its two model displays and its
        // portrait cache.
        EXPECT_EQ (backgroundTaskOwners(), ownersBefore + 8);

        std::promise<void> ran;
        ASSERT_TRUE (teqo::launchBackgroundTask ([&ran] { ran.set_value(); }));
        EXPECT_EQ (ran.get_future().wait_for (std::chrono::seconds (5)), std::future_status::ready);
    }
    EXPECT_EQ (backgroundTaskOwners(), ownersBefore);

    if (ownersBefore == 0)
    {
        EXPECT_FALSE (teqo::launchBackgroundTask ([] {}));
    }
}

TEST (ProcessorLifecycle, IsDestroyedOnAHostThreadWhileTheMessageThreadWaitsForIt)
{
    // Teardown must not need the message thread, which waits for the host thread here.
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->captureArmed = true;
    processor->startCaptureService();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->isCaptureServiceRunning(); }));

    std::atomic<bool> finished { false };
    std::thread host ([&]
    {
        processor.reset();
        finished = true;
    });

    const auto ended = waitWithoutMessageLoop ([&] { return finished.load(); });
    if (! ended)
        runMessageLoopUntil ([&] { return finished.load(); }, 10000);

    host.join();

    // The timers handed to the message thread go now.
    ASSERT_TRUE (teqo::test::deliverPostedMessages());
    EXPECT_TRUE (ended) << "the destructor waited for the message thread";
}

TEST (ProcessorLifecycle, DestructionWaitsForTheRunningAudioBlock)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->recordData = true;
    processor->newTakePending = true;
    processor->statusMessage = "Recording.";
    processor->inProcessBlock = true;

    auto* flag = &processor->inProcessBlock;
    std::atomic<bool> blockLeft { false };
    std::atomic<bool> destroyedBeforeBlockLeft { false };
    std::atomic<bool> destroyed { false };

    std::thread audio ([&]
    {
        juce::Thread::sleep (100);
        blockLeft = true;
        flag->store (false);
    });

    std::thread host ([&]
    {
        processor.reset();
        destroyedBeforeBlockLeft = ! blockLeft.load();
        destroyed = true;
    });

    EXPECT_TRUE (waitWithoutMessageLoop ([&] { return destroyed.load(); }));
    audio.join();
    host.join();
    teqo::test::runMessageLoopFor (50);
    EXPECT_FALSE (destroyedBeforeBlockLeft.load());
}

TEST (ProcessorTimers, TheCaptureServiceRunsOnlyWhileATakeNeedsIt)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->statusMessage = "Finish reviewing this change first.";
    processor->processedRecordingFilePath = "/tmp/processed.wav";
    processor->newTakePending = true;
    processor->captureArmed = true;

    processor->startCaptureService();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! processor->newTakePending.load(); }));
    EXPECT_EQ (processor->statusMessage, "");
    EXPECT_EQ (processor->processedRecordingFilePath, "");

    // Armed: the service keeps running.
    teqo::test::runMessageLoopFor (50);
    EXPECT_TRUE (processor->isCaptureServiceRunning());

    processor->captureArmed = false;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! processor->isCaptureServiceRunning(); }));
}

TEST (ProcessorTimers, AWorkerHasNoneOfTheProcessorsTimers)
{
    auto worker = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, true);
    worker->newTakePending = true;
    worker->startCaptureService();
    teqo::test::runMessageLoopFor (50);

    EXPECT_FALSE (worker->isCaptureServiceRunning());
    EXPECT_FALSE (worker->isPolicyTimerRunning());
    EXPECT_TRUE (worker->newTakePending.load()) << "no capture service ran in a worker";
}

TEST (ProcessorTimers, ATimerThatDestroysItselfInItsCallbackEndsCleanly)
{
    std::unique_ptr<teqo::ProcessorTimer> timer;
    int calls = 0;
    timer = std::make_unique<teqo::ProcessorTimer> ([&]
    {
        ++calls;
        timer.reset();
    });
    timer->start (5);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return timer == nullptr; }));
    teqo::test::runMessageLoopFor (30);
    EXPECT_EQ (calls, 1);
}

TEST (ProcessorTimers, NoCallbackRunsAfterAStopFromAnotherThread)
{
    std::atomic<int> calls { 0 };
    auto timer = std::make_unique<teqo::ProcessorTimer> ([&] { ++calls; });
    timer->start (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return calls.load() > 3; }));

    std::atomic<bool> stopped { false };
    std::thread other ([&]
    {
        timer.reset();
        stopped = true;
    });
    runMessageLoopUntil ([&] { return stopped.load(); });
    other.join();

    const auto callsAtStop = calls.load();
    teqo::test::runMessageLoopFor (30);
    EXPECT_EQ (calls.load(), callsAtStop);
}
} // namespace

namespace
{
struct RecordsWhereItDies
{
    explicit RecordsWhereItDies (std::atomic<bool>& onMessageThreadToUse)
        : onMessageThread (onMessageThreadToUse) {}

    ~RecordsWhereItDies()
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        deleted = true;
    }

    std::atomic<bool>& onMessageThread;
    inline static std::atomic<bool> deleted { false };
};

TEST (ProcessorLifecycle, ObjectsHandedToTheMessageThreadDieThereWithoutWaitingForIt)
{
    std::atomic<bool> onMessageThread { false };
    RecordsWhereItDies::deleted = false;

    std::thread other ([&] { teqo::deleteOnMessageThread (std::make_unique<RecordsWhereItDies> (onMessageThread)); });
    other.join(); // returns although the message thread is busy here
    EXPECT_FALSE (RecordsWhereItDies::deleted.load());

    EXPECT_TRUE (runMessageLoopUntil ([] { return RecordsWhereItDies::deleted.load(); }));
    EXPECT_TRUE (onMessageThread.load());

    // On the message thread the deletion is immediate.
    RecordsWhereItDies::deleted = false;
    teqo::deleteOnMessageThread (std::make_unique<RecordsWhereItDies> (onMessageThread));
    EXPECT_TRUE (RecordsWhereItDies::deleted.load());
}
} // namespace
