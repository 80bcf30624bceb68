#pragma once

#include <cstddef>

namespace teqo::test
{
// Counts the heap allocations and frees that this thread makes through operator new and
// delete while the counter lives, for proving that real-time code never allocates.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t allocations() const;
    std::size_t deallocations() const;
};
} // namespace teqo::test
