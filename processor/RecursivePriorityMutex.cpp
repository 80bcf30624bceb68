#include "processor/RecursivePriorityMutex.h"

#include <juce_core/juce_core.h>

#include <array>

namespace teqo
{
namespace
{
// The ranked mutexes this thread holds, with their hold counts, innermost last. Only
// consulted in debug builds.
struct HeldLocks
{
    struct Entry
    {
        const void* mutex = nullptr;
        int rank = 0;
        int depth = 0;
    };

    std::array<Entry, 16> entries {};
    size_t size = 0;
};

[[maybe_unused]] HeldLocks& heldLocks()
{
    thread_local HeldLocks held;
    return held;
}
} // namespace

RecursivePriorityMutex::RecursivePriorityMutex (Rank rankToUse)
    : rank (rankToUse)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    [[maybe_unused]] const auto protocolResult = pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    jassert (protocolResult == 0);
    [[maybe_unused]] const auto initResult = pthread_mutex_init (&mutex, &attributes);
    jassert (initResult == 0);
    pthread_mutexattr_destroy (&attributes);
}

RecursivePriorityMutex::~RecursivePriorityMutex()
{
    pthread_mutex_destroy (&mutex);
}

void RecursivePriorityMutex::lock()
{
    [[maybe_unused]] const auto result = pthread_mutex_lock (&mutex);
    jassert (result == 0);
    noteAcquired();
}

bool RecursivePriorityMutex::try_lock()
{
    if (pthread_mutex_trylock (&mutex) != 0)
        return false;

    noteAcquired();
    return true;
}

void RecursivePriorityMutex::unlock()
{
    noteReleased();
    [[maybe_unused]] const auto result = pthread_mutex_unlock (&mutex);
    jassert (result == 0);
}

void RecursivePriorityMutex::noteAcquired()
{
   #if JUCE_DEBUG
    if (rank == Rank::unordered)
        return;

    auto& held = heldLocks();

    for (size_t i = 0; i < held.size; ++i)
    {
        if (held.entries[i].mutex == this)
        {
            ++held.entries[i].depth;
            return;
        }

        // Taking a lower-ranked lock while holding a higher-ranked one can deadlock
        // against a thread that takes them in the documented order.
        jassert (held.entries[i].rank < (int) rank);
    }

    if (held.size < held.entries.size())
        held.entries[held.size++] = { this, (int) rank, 1 };
   #endif
}

void RecursivePriorityMutex::noteReleased()
{
   #if JUCE_DEBUG
    if (rank == Rank::unordered)
        return;

    auto& held = heldLocks();

    for (size_t i = 0; i < held.size; ++i)
    {
        if (held.entries[i].mutex != this)
            continue;

        if (--held.entries[i].depth == 0)
        {
            for (auto j = i + 1; j < held.size; ++j)
                held.entries[j - 1] = held.entries[j];

            --held.size;
        }

        return;
    }
   #endif
}
} // namespace teqo
