#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace teqo
{
// The fixed order of the processor's locks. A thread may take a ranked lock only while every
// other ranked lock it holds has a lower rank; taking again a lock it already holds is always
// allowed. Debug builds assert this on every acquisition, so a wrong nesting shows up the first
// time it runs rather than as a rare deadlock.
//
// Within one processor: processorMutex, then cloudJobLock, then the workspace state's lock. The
// voice portrait cache, shared by a processor and its workers, comes just before the workspace
// state's lock: a delivery reads the result's name while holding it.
// Two processors nest only as owner and worker: a main processor's locks come before those of
// the hidden workers its capture timeline or clip synchroniser made (the owner prepares and
// mirrors its worker while holding its own processorMutex), never the other way round, and two
// main processors or two workers never nest. The workspace state's lock is the innermost of the
// processor's own: nothing else of a processor is taken while one is held, not even another
// processor's. The voice catalogue's locks (the public catalogue and the model displays) are
// leaves below everything: taken under any other, and nothing, not even another catalogue lock,
// is taken while one is held.
enum class LockRank : std::uint8_t
{
    unordered = 0,
    processor,
    cloudJob,
    workerProcessor,
    workerCloudJob,
    portraitCache,
    workspaceState,
    catalogue,
};

namespace lockOrder
{
// Records that this thread took `lock`, asserting the order in debug builds; no effect in
// release builds or for unordered locks. Any thread.
void noteAcquired (const void* lock, LockRank rank) noexcept;

// Records that this thread released one level of its hold of `lock`. Any thread.
void noteReleased (const void* lock, LockRank rank) noexcept;
} // namespace lockOrder

// A recursive critical section that takes part in the lock order. Satisfies Lockable
// (std::scoped_lock) as well as the framework's scoped locks (ScopedLockType).
class RankedCriticalSection
{
public:
    explicit RankedCriticalSection (LockRank rankToUse) noexcept : rank (rankToUse) {}

    RankedCriticalSection (const RankedCriticalSection&) = delete;
    RankedCriticalSection& operator= (const RankedCriticalSection&) = delete;

    // Blocks until this thread holds the lock (again); any thread except the audio thread.
    void enter() const noexcept
    {
        section.enter();
        lockOrder::noteAcquired (this, rank);
    }

    // Takes the lock when that is possible without waiting; any thread.
    bool tryEnter() const noexcept
    {
        if (! section.tryEnter())
            return false;

        lockOrder::noteAcquired (this, rank);
        return true;
    }

    // Releases one level of this thread's hold; the holding thread only.
    void exit() const noexcept
    {
        lockOrder::noteReleased (this, rank);
        section.exit();
    }

    void lock() const noexcept { enter(); }
    bool try_lock() const noexcept { return tryEnter(); }
    void unlock() const noexcept { exit(); }

    using ScopedLockType = juce::GenericScopedLock<RankedCriticalSection>;

private:
    juce::CriticalSection section;
    const LockRank rank;
};
} // namespace teqo
