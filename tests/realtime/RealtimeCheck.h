#pragma once

#include <cstddef>

namespace teqo::test
{
// What the calling thread did while a check was armed: heap allocations (malloc, calloc,
// realloc, valloc, pvalloc, aligned allocation and every form of operator new), frees (free
// and operator delete), locks (mutexes, also timed, read-write locks and spin locks) and
// calls that may block (open, read, write, fsync, sleeping, yielding, futex waits through
// syscall).
struct RealtimeCounts
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    std::size_t locks = 0;
    std::size_t blockingCalls = 0;

    bool isClean() const { return allocations == 0 && deallocations == 0 && locks == 0 && blockingCalls == 0; }

    // Adds what another armed region counted.
    RealtimeCounts& operator+= (const RealtimeCounts& other)
    {
        allocations += other.allocations;
        deallocations += other.deallocations;
        locks += other.locks;
        blockingCalls += other.blockingCalls;
        return *this;
    }
};

// Arms the real-time check on the constructing thread for its lifetime: from then on that
// thread's allocations, frees, locks and blocking calls are counted, other threads' never.
// The counting lives in the real-time test executable, which replaces the C allocator,
// operator new, the lock functions and the blocking system calls; it is never built with a
// sanitizer. Construct, read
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
