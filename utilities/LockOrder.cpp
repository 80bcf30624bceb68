#include "utilities/LockOrder.h"

#include <array>

namespace teqo::lockOrder
{
namespace
{
// The ranked locks this thread holds, with their hold counts, innermost last. Only consulted in
// debug builds.
struct HeldLocks
{
    struct Entry
    {
        const void* lock = nullptr;
        LockRank rank = LockRank::unordered;
        int depth = 0;
    };

    std::array<Entry, 16> entries {};
    size_t size = 0;
};

[[maybe_unused]] HeldLocks& heldLocks() noexcept
{
    thread_local HeldLocks held;
    return held;
}
} // namespace

void noteAcquired ([[maybe_unused]] const void* lock, [[maybe_unused]] LockRank rank) noexcept
{
   #if JUCE_DEBUG
    if (rank == LockRank::unordered)
        return;

    auto& held = heldLocks();

    for (size_t i = 0; i < held.size; ++i)
    {
        if (held.entries[i].lock == lock)
        {
            ++held.entries[i].depth;
            return;
        }
    }

    // Taking a lock that is not above every held one can deadlock against a thread that takes
    // them in the documented order (or, for equal ranks, in the other order).
    for (size_t i = 0; i < held.size; ++i)
        jassert (held.entries[i].rank < rank);

    if (held.size < held.entries.size())
        held.entries[held.size++] = { lock, rank, 1 };
   #endif
}

void noteReleased ([[maybe_unused]] const void* lock, [[maybe_unused]] LockRank rank) noexcept
{
   #if JUCE_DEBUG
    if (rank == LockRank::unordered)
        return;

    auto& held = heldLocks();

    for (size_t i = 0; i < held.size; ++i)
    {
        if (held.entries[i].lock != lock)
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
} // namespace teqo::lockOrder
