#pragma once

#include <pthread.h>

namespace teqo
{
// A recursive mutex with priority inheritance: a low-priority thread that holds it runs at
// the priority of the highest waiter, so a message-thread holder cannot stall a waiting
// high-priority thread behind unrelated work. Satisfies Lockable (std::scoped_lock,
// std::unique_lock).
//
// Locks of the processor have a fixed order; each mutex carries its rank and debug builds
// assert that a thread never takes a lower-ranked mutex while it holds a higher one.
class RecursivePriorityMutex
{
public:
    // Ranks in the order in which they may be nested.
    enum class Rank
    {
        unordered = 0,
        processor = 1,
        cloudJob = 2,
    };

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
    void noteAcquired();
    void noteReleased();

    pthread_mutex_t mutex;
    const Rank rank;
};
} // namespace teqo
