#include "account/BackgroundTasks.h"

#include <thread>

namespace teqo
{
namespace
{
// One queued task; the pool deletes the job once it has run.
class BackgroundTaskJob final : public juce::ThreadPoolJob
{
public:
    explicit BackgroundTaskJob (std::function<void()> taskToRun)
        : juce::ThreadPoolJob ("TEQO background request"), task (std::move (taskToRun))
    {
    }

    JobStatus runJob() override
    {
        if (task != nullptr)
        {
            JUCE_AUTORELEASEPOOL
            {
                task();
            }
        }
        return jobHasFinished;
    }

private:
    std::function<void()> task;
};

std::unique_ptr<juce::ThreadPool> makePool()
{
    return std::make_unique<juce::ThreadPool> (juce::ThreadPoolOptions {}
                                                   .withThreadName ("TEQO background requests")
                                                   .withNumberOfThreads (4)
                                                   .withThreadStackSizeBytes (juce::Thread::osDefaultStackSize)
                                                   .withDesiredThreadPriority (juce::Thread::Priority::background));
}

void drain (std::unique_ptr<juce::ThreadPool> pool)
{
    if (pool == nullptr)
        return;
    // Queued tasks are deleted unrun; running ones are asked to stop and awaited without limit.
    pool->removeAllJobs (true, -1);
    pool.reset();
}
} // namespace

namespace detail
{
BackgroundTaskState::~BackgroundTaskState()
{
    drain (std::move (pool));
}

BackgroundTaskState& backgroundTaskState()
{
    static BackgroundTaskState state;
    return state;
}
} // namespace detail

bool launchBackgroundTask (std::function<void()> task)
{
    auto& state = detail::backgroundTaskState();
    const std::lock_guard guard (state.lock);

    if (state.ownerCount <= 0)
        return false;

    if (state.pool == nullptr)
        state.pool = makePool();

    state.pool->addJob (new BackgroundTaskJob (std::move (task)), true);
    return true;
}

bool backgroundTaskShouldExit()
{
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return dynamic_cast<BackgroundTaskJob*> (job) != nullptr && job->shouldExit();
}

BackgroundTaskOwner::BackgroundTaskOwner()
{
    auto& state = detail::backgroundTaskState();
    const std::lock_guard guard (state.lock);
    ++state.ownerCount;
}

BackgroundTaskOwner::~BackgroundTaskOwner()
{
    std::unique_ptr<juce::ThreadPool> pool;
    {
        auto& state = detail::backgroundTaskState();
        const std::lock_guard guard (state.lock);
        if (--state.ownerCount != 0)
            return;
        pool = std::move (state.pool);
    }
    if (pool == nullptr)
        return;

    // A task that releases the last owner cannot wait for itself: its pool is drained on a
    // helper thread once the task has returned.
    if (dynamic_cast<BackgroundTaskJob*> (juce::ThreadPoolJob::getCurrentThreadPoolJob()) != nullptr)
    {
        std::thread ([released = std::move (pool)]() mutable { drain (std::move (released)); }).detach();
        return;
    }

    // Drained outside the lock so that running tasks may launch or own without deadlock.
    drain (std::move (pool));
}
} // namespace teqo
