#pragma once

#include <cstddef>

namespace teqo::test
{
// What the calling thread did while a check was armed: heap allocations (malloc, calloc,
// realloc, aligned allocation and every form of operator new), frees (free and operator
// delete) and mutex locks (pthread_mutex_lock and pthread_mutex_trylock).
struct RealtimeCounts
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    std::size_t locks = 0;

    bool isClean() const { return allocations == 0 && deallocations == 0 && locks == 0; }

    // Adds what another armed region counted.
    RealtimeCounts& operator+= (const RealtimeCounts& other)
    {
        allocations += other.allocations;
        deallocations += other.deallocations;
        locks += other.locks;
        return *this;
    }
};

// Arms the real-time check on the constructing thread for its lifetime: from then on that
// thread's allocations, frees and mutex locks are counted, other threads' never. The
// counting lives in the real-time test executable, which replaces the C allocator, operator
// new and the mutex lock functions; it is never built with a sanitizer. Construct, read
// and destroy it on the thread under test.
class ScopedRealtimeCheck
{
public:
    ScopedRealtimeCheck();
    ~ScopedRealtimeCheck();

    ScopedRealtimeCheck (const ScopedRealtimeCheck&) = delete;
    ScopedRealtimeCheck& operator= (const ScopedRealtimeCheck&) = delete;

    // What this thread has done since the check was armed (reading it neither allocates nor
    // locks, so it may be called inside the armed region).
    RealtimeCounts counts() const;

    // Stops counting early and returns what was counted; the destructor then does nothing more.
    RealtimeCounts disarm();
};
} // namespace teqo::test
