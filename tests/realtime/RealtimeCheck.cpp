#include "tests/realtime/RealtimeCheck.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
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
thread_local std::size_t blockingCount = 0;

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

void noteBlockingCall() noexcept
{
    if (armed)
        ++blockingCount;
}

// The C library's definition of a function we replace, looked up on first use (locks and
// reads happen before static constructors run) and again, ahead of time, when a check is
// armed. No function-local static: its guard could lock.
template <typename Function>
Function nextFunction (std::atomic<Function>& slot, const char* name) noexcept
{
    auto function = slot.load (std::memory_order_acquire);

    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
        slot.store (function, std::memory_order_release);
    }

    return function;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwlockFunction = int (*) (pthread_rwlock_t*);
using TimedRwlockFunction = int (*) (pthread_rwlock_t*, const struct timespec*);
using SpinFunction = int (*) (pthread_spinlock_t*);
using OpenFunction = int (*) (const char*, int, ...);
using OpenAtFunction = int (*) (int, const char*, int, ...);
using ReadFunction = ssize_t (*) (int, void*, size_t);
using WriteFunction = ssize_t (*) (int, const void*, size_t);
using FsyncFunction = int (*) (int);
using NanosleepFunction = int (*) (const struct timespec*, struct timespec*);
using ClockNanosleepFunction = int (*) (clockid_t, int, const struct timespec*, struct timespec*);
using YieldFunction = int (*)();
using SyscallFunction = long (*) (long, ...);

std::atomic<MutexFunction> nextMutexLock { nullptr };
std::atomic<MutexFunction> nextMutexTryLock { nullptr };
std::atomic<int (*) (pthread_mutex_t*, const struct timespec*)> nextMutexTimedLock { nullptr };
std::atomic<RwlockFunction> nextRdlock { nullptr }, nextWrlock { nullptr }, nextTryRdlock { nullptr }, nextTryWrlock { nullptr };
std::atomic<TimedRwlockFunction> nextTimedRdlock { nullptr }, nextTimedWrlock { nullptr };
std::atomic<SpinFunction> nextSpinLock { nullptr }, nextSpinTryLock { nullptr };
std::atomic<OpenFunction> nextOpen { nullptr }, nextOpen64 { nullptr };
std::atomic<OpenAtFunction> nextOpenAt { nullptr };
std::atomic<ReadFunction> nextRead { nullptr };
std::atomic<WriteFunction> nextWrite { nullptr };
std::atomic<FsyncFunction> nextFsync { nullptr };
std::atomic<NanosleepFunction> nextNanosleep { nullptr };
std::atomic<ClockNanosleepFunction> nextClockNanosleep { nullptr };
std::atomic<YieldFunction> nextYield { nullptr };
std::atomic<SyscallFunction> nextSyscall { nullptr };

// Looks every replaced function up before a check is armed, so that the lookup itself (which
// may allocate) is never counted.
void resolveAll() noexcept
{
    nextFunction (nextMutexLock, "pthread_mutex_lock");
    nextFunction (nextMutexTryLock, "pthread_mutex_trylock");
    nextFunction (nextMutexTimedLock, "pthread_mutex_timedlock");
    nextFunction (nextRdlock, "pthread_rwlock_rdlock");
    nextFunction (nextWrlock, "pthread_rwlock_wrlock");
    nextFunction (nextTryRdlock, "pthread_rwlock_tryrdlock");
    nextFunction (nextTryWrlock, "pthread_rwlock_trywrlock");
    nextFunction (nextTimedRdlock, "pthread_rwlock_timedrdlock");
    nextFunction (nextTimedWrlock, "pthread_rwlock_timedwrlock");
    nextFunction (nextSpinLock, "pthread_spin_lock");
    nextFunction (nextSpinTryLock, "pthread_spin_trylock");
    nextFunction (nextOpen, "open");
    nextFunction (nextOpen64, "open64");
    nextFunction (nextOpenAt, "openat");
    nextFunction (nextRead, "read");
    nextFunction (nextWrite, "write");
    nextFunction (nextFsync, "fsync");
    nextFunction (nextNanosleep, "nanosleep");
    nextFunction (nextClockNanosleep, "clock_nanosleep");
    nextFunction (nextYield, "sched_yield");
    nextFunction (nextSyscall, "syscall");
}

// A futex operation that may put the caller to sleep.
bool isFutexWait (long operation) noexcept
{
    switch (operation & FUTEX_CMD_MASK)
    {
        case FUTEX_WAIT:
        case FUTEX_WAIT_BITSET:
        case FUTEX_LOCK_PI:
        case FUTEX_LOCK_PI2:
        case FUTEX_WAIT_REQUEUE_PI:
            return true;
        default:
            return false;
    }
}

// The mode argument of open: read only when the flags can create a file.
mode_t openMode (int flags, va_list& arguments) noexcept
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t) va_arg (arguments, unsigned int) : 0;
}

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

void* valloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign ((std::size_t) ::getpagesize(), size);
}

void* pvalloc (std::size_t size) noexcept
{
    noteAllocation();
    const auto page = (std::size_t) ::getpagesize();
    return __libc_memalign (page, (size + page - 1) / page * page);
}

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    noteLock();
    return nextFunction (nextMutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    noteLock();
    return nextFunction (nextMutexTryLock, "pthread_mutex_trylock") (mutex);
}

int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* deadline) noexcept
{
    noteLock();
    return nextFunction (nextMutexTimedLock, "pthread_mutex_timedlock") (mutex, deadline);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return nextFunction (nextRdlock, "pthread_rwlock_rdlock") (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return nextFunction (nextWrlock, "pthread_rwlock_wrlock") (lock);
}

int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return nextFunction (nextTryRdlock, "pthread_rwlock_tryrdlock") (lock);
}

int pthread_rwlock_trywrlock (pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return nextFunction (nextTryWrlock, "pthread_rwlock_trywrlock") (lock);
}

int pthread_rwlock_timedrdlock (pthread_rwlock_t* lock, const struct timespec* deadline) noexcept
{
    noteLock();
    return nextFunction (nextTimedRdlock, "pthread_rwlock_timedrdlock") (lock, deadline);
}

int pthread_rwlock_timedwrlock (pthread_rwlock_t* lock, const struct timespec* deadline) noexcept
{
    noteLock();
    return nextFunction (nextTimedWrlock, "pthread_rwlock_timedwrlock") (lock, deadline);
}

int pthread_spin_lock (pthread_spinlock_t* lock) noexcept
{
    noteLock();
    return nextFunction (nextSpinLock, "pthread_spin_lock") (lock);
}

int pthread_spin_trylock (pthread_spinlock_t* lock) noexcept
{
    noteLock();
    return nextFunction (nextSpinTryLock, "pthread_spin_trylock") (lock);
}

int open (const char* path, int flags, ...)
{
    noteBlockingCall();
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = openMode (flags, arguments);
    va_end (arguments);
    return nextFunction (nextOpen, "open") (path, flags, mode);
}

int open64 (const char* path, int flags, ...)
{
    noteBlockingCall();
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = openMode (flags, arguments);
    va_end (arguments);
    return nextFunction (nextOpen64, "open64") (path, flags, mode);
}

int openat (int folder, const char* path, int flags, ...)
{
    noteBlockingCall();
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = openMode (flags, arguments);
    va_end (arguments);
    return nextFunction (nextOpenAt, "openat") (folder, path, flags, mode);
}

ssize_t read (int descriptor, void* buffer, size_t count)
{
    noteBlockingCall();
    return nextFunction (nextRead, "read") (descriptor, buffer, count);
}

ssize_t write (int descriptor, const void* buffer, size_t count)
{
    noteBlockingCall();
    return nextFunction (nextWrite, "write") (descriptor, buffer, count);
}

int fsync (int descriptor)
{
    noteBlockingCall();
    return nextFunction (nextFsync, "fsync") (descriptor);
}

int nanosleep (const struct timespec* duration, struct timespec* remaining)
{
    noteBlockingCall();
    return nextFunction (nextNanosleep, "nanosleep") (duration, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining)
{
    noteBlockingCall();
    return nextFunction (nextClockNanosleep, "clock_nanosleep") (clock, flags, duration, remaining);
}

int sched_yield() noexcept
{
    noteBlockingCall();
    return nextFunction (nextYield, "sched_yield")();
}

long syscall (long number, ...) noexcept
{
    va_list arguments;
    va_start (arguments, number);
    long values[6];

    for (auto& value : values)
        value = va_arg (arguments, long);

    va_end (arguments);

    if (number == SYS_futex && isFutexWait (values[1]))
        noteBlockingCall();

    return nextFunction (nextSyscall, "syscall") (number, values[0], values[1], values[2], values[3], values[4], values[5]);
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
    resolveAll();
    allocationCount = 0;
    deallocationCount = 0;
    lockCount = 0;
    blockingCount = 0;
    armed = true;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck()
{
    armed = false;
}

RealtimeCounts ScopedRealtimeCheck::counts() const
{
    return { allocationCount, deallocationCount, lockCount, blockingCount };
}

RealtimeCounts ScopedRealtimeCheck::disarm()
{
    armed = false;
    return counts();
}
} // namespace teqo::test
