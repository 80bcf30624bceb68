#pragma once

#include "utilities/LockOrder.h"

#include <pthread.h>

namespace teqo
{
// A recursive mutex with priority inheritance: a low-priority thread that holds it runs at
// the priority of the highest waiter, so a message-thread holder cannot stall a waiting
// high-priority thread behind unrelated work. Satisfies Lockable (std::scoped_lock,
// std::unique_lock).
//
// Each mutex carries its rank in the processor's lock order (LockOrder.h), which debug
// builds assert.
class RecursivePriorityMutex
{
public:
    using Rank = LockRank;

    // Creates the mutex; any thread.
    explicit RecursivePriorityMutex (Rank rank = Rank::unordered);
    ~RecursivePriorityMutex();

    RecursivePriorityMutex (const RecursivePriorityMutex&) = delete;
    RecursivePriorityMutex& operator= (const RecursivePriorityMutex&) = delete;

    // Blocks until this thread holds the mutex (again); any thread except the audio thread.
    void lock();

    // Takes the mutex when that is possible without waiting; any thread.
    bool try_lock();

    // Releases one level of this thread's hold; the holding thread only.
    void unlock();

private:
    pthread_mutex_t mutex;
    const Rank rank;
};
} // namespace teqo
