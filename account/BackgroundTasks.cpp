#include "account/BackgroundTasks.h"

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

void joinAll (std::vector<std::thread> drains)
{
    for (auto& thread : drains)
        thread.join();
}
} // namespace

namespace detail
{
BackgroundTaskState::~BackgroundTaskState()
{
    drain (std::move (pool));
    joinAll (std::move (drains));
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
    ++state.tasksQueued;
    return true;
}

bool backgroundTaskShouldExit()
{
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return dynamic_cast<BackgroundTaskJob*> (job) != nullptr && job->shouldExit();
}

bool currentThreadAskedToStop()
{
    if (juce::Thread::currentThreadShouldExit())
        return true;

    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

BackgroundTaskOwner::BackgroundTaskOwner()
{
    auto& state = detail::backgroundTaskState();
    const std::lock_guard guard (state.lock);
    ++state.ownerCount;
}

BackgroundTaskOwner::~BackgroundTaskOwner()
{
    auto& state = detail::backgroundTaskState();
    std::unique_lock guard (state.lock);
    if (--state.ownerCount != 0)
        return;

    auto pool = std::move (state.pool);

    // A task that releases the last owner cannot wait for itself: its pool is drained on a
    // thread of its own once the task has returned. That thread is never joined from a pool
    // thread, which the drain may be waiting for.
    if (dynamic_cast<BackgroundTaskJob*> (juce::ThreadPoolJob::getCurrentThreadPoolJob()) != nullptr)
    {
        if (pool != nullptr)
            state.drains.emplace_back ([released = std::move (pool)]() mutable { drain (std::move (released)); });
        return;
    }

    // Drained and joined outside the lock so that running tasks may launch or own without deadlock.
    auto earlierDrains = std::move (state.drains);
    state.drains.clear();
    guard.unlock();

    drain (std::move (pool));
    joinAll (std::move (earlierDrains));
}
} // namespace teqo
