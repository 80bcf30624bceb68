#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace teqo
{
namespace detail
{
// The process's one pool of background service requests, the count of its owners, the count
// of tasks ever queued (which tells a waiter whether work started while it looked away), and
// the threads draining pools whose last owner went on one of their own threads.
struct BackgroundTaskState
{
    std::mutex lock;
    std::int64_t ownerCount = 0;
    std::uint64_t tasksQueued = 0;
    std::unique_ptr<juce::ThreadPool> pool;
    std::vector<std::thread> drains;

    // Drains the pool and joins every drain thread, so that none outlives static teardown.
    ~BackgroundTaskState();
};

// The state, created on first use and destroyed at process exit. Any thread.
BackgroundTaskState& backgroundTaskState();
} // namespace detail

// Queues a blocking service request on the shared pool of four background threads. Returns
// false, and destroys the task unrun, when no BackgroundTaskOwner is alive. Any thread.
bool launchBackgroundTask (std::function<void()> task);

// True inside a background task whose pool is being drained by its last owner: a request can
// pass this as its cancel predicate so that the drain does not wait for its time-outs. False
// on any other thread. Any thread.
bool backgroundTaskShouldExit();

// True when the calling thread is a framework thread asked to exit, or runs a thread-pool job
// (of any pool) asked to stop. Any thread.
bool currentThreadAskedToStop();

// Keeps the shared pool available while alive; the last owner to go drains the pool (queued
// tasks are dropped, running ones awaited) and removes it. Any thread, but the destructor
// blocks until running tasks have returned. A last owner released inside a task cannot wait
// for its own task: its pool is drained on a thread of its own, which is joined when a last
// owner next goes on another thread, or at process exit.
class BackgroundTaskOwner
{
public:
    BackgroundTaskOwner();
    ~BackgroundTaskOwner();

    BackgroundTaskOwner (const BackgroundTaskOwner&) = delete;
    BackgroundTaskOwner& operator= (const BackgroundTaskOwner&) = delete;
};
} // namespace teqo
