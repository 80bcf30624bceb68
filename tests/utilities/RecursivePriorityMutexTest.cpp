#include "utilities/RecursivePriorityMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
using teqo::RecursivePriorityMutex;

TEST (RecursivePriorityMutex, TheHoldingThreadMayTakeItAgain)
{
    RecursivePriorityMutex mutex (RecursivePriorityMutex::Rank::processor);
    const std::scoped_lock outer (mutex);
    const std::scoped_lock inner (mutex);
    EXPECT_TRUE (mutex.try_lock());
    mutex.unlock();
}

TEST (RecursivePriorityMutex, ExcludesOtherThreadsUntilEveryLevelIsReleased)
{
    RecursivePriorityMutex mutex (RecursivePriorityMutex::Rank::processor);
    mutex.lock();
    mutex.lock();

    const auto otherThreadCanTake = [&]
    {
        bool taken = false;
        std::thread other ([&]
        {
            taken = mutex.try_lock();
            if (taken)
                mutex.unlock();
        });
        other.join();
        return taken;
    };

    EXPECT_FALSE (otherThreadCanTake());
    mutex.unlock();
    EXPECT_FALSE (otherThreadCanTake());
    mutex.unlock();
    EXPECT_TRUE (otherThreadCanTake());
}

TEST (RecursivePriorityMutex, ThreadsTakingTheLocksInOrderKeepSharedStateConsistent)
{
    RecursivePriorityMutex processorMutex (RecursivePriorityMutex::Rank::processor);
    RecursivePriorityMutex cloudJobLock (RecursivePriorityMutex::Rank::cloudJob);
    int guarded = 0;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 5000; ++i)
            {
                const std::scoped_lock processorHold (processorMutex);
                const std::scoped_lock cloudJobHold (cloudJobLock);
                const std::scoped_lock again (processorMutex);
                ++guarded;
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (guarded, 20000);
}
} // namespace
