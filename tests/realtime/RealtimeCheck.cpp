#include "tests/realtime/RealtimeCheck.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// The C library's own allocator entry points, which our replacements forward to.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// Plain thread-local values with no constructor: reading them never allocates, so they are
// safe inside the allocator itself.
thread_local bool armed = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;
thread_local std::size_t lockCount = 0;

void noteAllocation() noexcept
{
    if (armed)
        ++allocationCount;
}

void noteDeallocation (void* memory) noexcept
{
    if (armed && memory != nullptr)
        ++deallocationCount;
}

void noteLock() noexcept
{
    if (armed)
        ++lockCount;
}

using MutexFunction = int (*) (pthread_mutex_t*);

// The C library's definition of a mutex function, looked up on first use (locks happen
// before static constructors run). No function-local static: its guard could lock.
MutexFunction nextMutexFunction (std::atomic<MutexFunction>& slot, const char* name) noexcept
{
    auto function = slot.load (std::memory_order_acquire);

    if (function == nullptr)
    {
        function = reinterpret_cast<MutexFunction> (::dlsym (RTLD_NEXT, name));
        slot.store (function, std::memory_order_release);
    }

    return function;
}

std::atomic<MutexFunction> nextMutexLock { nullptr };
std::atomic<MutexFunction> nextMutexTryLock { nullptr };

void* allocateForNew (std::size_t size)
{
    noteAllocation();

    if (auto* memory = __libc_malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAlignedForNew (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* memory = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void releaseForDelete (void* memory) noexcept
{
    noteDeallocation (memory);
    __libc_free (memory);
}
} // namespace

// The replacements. Every heap allocation in the process comes through these, so the armed
// thread's are seen wherever they start: our code, JUCE's HeapBlock, the C++ library.
extern "C"
{
void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* memory, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (memory, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();

    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* memory = __libc_memalign (alignment, size);

    if (memory == nullptr)
        return ENOMEM;

    *result = memory;
    return 0;
}

void free (void* memory) noexcept
{
    noteDeallocation (memory);
    __libc_free (memory);
}

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    noteLock();
    return nextMutexFunction (nextMutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    noteLock();
    return nextMutexFunction (nextMutexTryLock, "pthread_mutex_trylock") (mutex);
}
}

void* operator new (std::size_t size) { return allocateForNew (size); }
void* operator new[] (std::size_t size) { return allocateForNew (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedForNew (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedForNew (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateForNew (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateForNew (size); } catch (...) { return nullptr; }
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedForNew (size, alignment); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedForNew (size, alignment); } catch (...) { return nullptr; }
}

void operator delete (void* memory) noexcept { releaseForDelete (memory); }
void operator delete[] (void* memory) noexcept { releaseForDelete (memory); }
void operator delete (void* memory, std::size_t) noexcept { releaseForDelete (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { releaseForDelete (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { releaseForDelete (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { releaseForDelete (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { releaseForDelete (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { releaseForDelete (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { releaseForDelete (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { releaseForDelete (memory); }
void operator delete (void* memory, std::align_val_t, const std::nothrow_t&) noexcept { releaseForDelete (memory); }
void operator delete[] (void* memory, std::align_val_t, const std::nothrow_t&) noexcept { releaseForDelete (memory); }

namespace teqo::test
{
ScopedRealtimeCheck::ScopedRealtimeCheck()
{
    allocationCount = 0;
    deallocationCount = 0;
    lockCount = 0;
    armed = true;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck()
{
    armed = false;
}

RealtimeCounts ScopedRealtimeCheck::counts() const
{
    return { allocationCount, deallocationCount, lockCount };
}

RealtimeCounts ScopedRealtimeCheck::disarm()
{
    armed = false;
    return counts();
}
} // namespace teqo::test
