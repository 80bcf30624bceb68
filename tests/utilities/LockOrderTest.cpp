#include "tests/processor/ProcessorTestSupport.h"
#include "utilities/LockOrder.h"
#include "utilities/RecursivePriorityMutex.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace teqo::test
{
namespace
{
// Runs `body` and reports whether the lock-order check fired (a debug assertion, which the
// framework reports on the standard error stream and then lets the program go on).
bool orderCheckFires (const std::function<void()>& body)
{
    ::testing::internal::CaptureStderr();
    body();
    const auto output = ::testing::internal::GetCapturedStderr();
    return output.find ("JUCE Assertion failure in LockOrder.cpp") != std::string::npos;
}

#if JUCE_DEBUG
constexpr bool lockOrderChecked = true;
#else
constexpr bool lockOrderChecked = false;
#endif

#define TEQO_REQUIRE_DEBUG_ASSERTIONS()                                            \
    do                                                                             \
    {                                                                              \
        if (! lockOrderChecked)                                                    \
            GTEST_SKIP() << "The lock order is checked in debug builds only.";    \
    } while (false)

struct NestingCase
{
    const char* name;
    std::vector<std::string> order;
    bool fires;
};

std::ostream& operator<< (std::ostream& stream, const NestingCase& nesting)
{
    return stream << nesting.name;
}

// The locks of a main processor and of one of its workers, plus one each of an unrelated main
// processor and an unrelated worker.
class LockNesting : public ::testing::TestWithParam<NestingCase>
{
protected:
    // Takes the named locks in order, then releases them innermost first.
    void takeInOrder (const std::vector<std::string>& names)
    {
        std::vector<std::function<void()>> releases;

        for (auto& name : names)
        {
            if (auto mutex = mutexes.find (name); mutex != mutexes.end())
            {
                mutex->second->lock();
                releases.push_back ([held = mutex->second] { held->unlock(); });
            }
            else
            {
                auto& section = sections.at (name);
                section->enter();
                releases.push_back ([held = section] { held->exit(); });
            }
        }

        for (auto release = releases.rbegin(); release != releases.rend(); ++release)
            (*release)();
    }

    template <typename Lock>
    static std::shared_ptr<Lock> make (LockRank rank)
    {
        return std::make_shared<Lock> (rank);
    }

    std::map<std::string, std::shared_ptr<RecursivePriorityMutex>> mutexes {
        { "main processor", make<RecursivePriorityMutex> (LockRank::processor) },
        { "main cloud job", make<RecursivePriorityMutex> (LockRank::cloudJob) },
        { "other main processor", make<RecursivePriorityMutex> (LockRank::processor) },
        { "worker processor", make<RecursivePriorityMutex> (LockRank::workerProcessor) },
        { "worker cloud job", make<RecursivePriorityMutex> (LockRank::workerCloudJob) },
        { "other worker processor", make<RecursivePriorityMutex> (LockRank::workerProcessor) },
    };
    std::map<std::string, std::shared_ptr<RankedCriticalSection>> sections {
        { "main workspace", make<RankedCriticalSection> (LockRank::workspaceState) },
        { "worker workspace", make<RankedCriticalSection> (LockRank::workspaceState) },
    };
};

TEST_P (LockNesting, FiresExactlyForAWrongOrder)
{
    TEQO_REQUIRE_DEBUG_ASSERTIONS();
    EXPECT_EQ (orderCheckFires ([this] { takeInOrder (GetParam().order); }), GetParam().fires);

    // Every lock was let go again: a correct order afterwards passes.
    EXPECT_FALSE (orderCheckFires ([this] { takeInOrder ({ "main processor", "main cloud job", "main workspace" }); }));
}

INSTANTIATE_TEST_SUITE_P (
    LockOrder,
    LockNesting,
    ::testing::Values (
        NestingCase { "ProcessorCloudJobWorkspace", { "main processor", "main cloud job", "main workspace" }, false },
        NestingCase { "ReenteringWhatIsHeld", { "main processor", "main workspace", "main workspace", "main processor" }, false },
        NestingCase { "MainBeforeItsWorker", { "main processor", "worker processor", "worker cloud job", "worker workspace" }, false },
        NestingCase { "MainCloudJobBeforeTheWorker", { "main processor", "main cloud job", "worker processor" }, false },
        NestingCase { "CloudJobBeforeProcessor", { "main cloud job", "main processor" }, true },
        NestingCase { "WorkspaceBeforeProcessor", { "main workspace", "main processor" }, true },
        NestingCase { "WorkspaceBeforeCloudJob", { "main workspace", "main cloud job" }, true },
        NestingCase { "WorkspaceBeforeAWorkersProcessor", { "main workspace", "worker processor" }, true },
        NestingCase { "TwoWorkspaces", { "main workspace", "worker workspace" }, true },
        NestingCase { "WorkerBeforeItsMain", { "worker processor", "main processor" }, true },
        NestingCase { "WorkerCloudJobBeforeMain", { "worker cloud job", "main cloud job" }, true },
        NestingCase { "TwoMainProcessors", { "main processor", "other main processor" }, true },
        NestingCase { "TwoWorkers", { "worker processor", "other worker processor" }, true }),
    [] (const auto& nestingCase) { return std::string (nestingCase.param.name); });

TEST (LockOrder, ProcessorsRankTheirLocksByRole)
{
    TEQO_REQUIRE_DEBUG_ASSERTIONS();
    auto main = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    auto worker = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, true);

    EXPECT_FALSE (orderCheckFires ([&]
    {
        const std::scoped_lock processorHold (main->processorMutex);
        const std::scoped_lock cloudJobHold (main->cloudJobLock);
        const std::scoped_lock workerHold (worker->processorMutex);
        const std::scoped_lock workerCloudJobHold (worker->cloudJobLock);
        worker->workspace.remember (juce::JSON::parse (R"({"id": "job"})"));
    }));

    EXPECT_TRUE (orderCheckFires ([&]
    {
        const std::scoped_lock workerHold (worker->processorMutex);
        const std::scoped_lock processorHold (main->processorMutex);
    }));

    EXPECT_TRUE (orderCheckFires ([&]
    {
        const std::scoped_lock workspaceHold (main->workspace.lock);
        const std::scoped_lock processorHold (main->processorMutex);
    }));
}

// A try never waits, so it cannot deadlock; but what it takes is held like any lock, and the
// order applies to what comes after it.
TEST (LockOrder, ALockTakenByATryCountsAsHeld)
{
    TEQO_REQUIRE_DEBUG_ASSERTIONS();
    RankedCriticalSection workspaceLock (LockRank::workspaceState);
    RecursivePriorityMutex processorMutex (LockRank::processor);

    EXPECT_TRUE (orderCheckFires ([&]
    {
        ASSERT_TRUE (workspaceLock.tryEnter());
        processorMutex.lock();
        processorMutex.unlock();
        workspaceLock.exit();
    }));

    EXPECT_FALSE (orderCheckFires ([&]
    {
        const std::scoped_lock processorHold (processorMutex);
        const std::scoped_lock workspaceHold (workspaceLock);
    }));
}
} // namespace
} // namespace teqo::test
