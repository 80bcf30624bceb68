#include "tests/realtime/RealtimeCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/futex.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
// Work planted inside the armed region, each of which the check must see.
struct PlantedCase
{
    const char* name;
    std::function<void()> work;
    bool allocates;
    bool locks;
    bool blocks = false;
};

void PrintTo (const PlantedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RealtimeCheckCatches : public testing::TestWithParam<PlantedCase>
{
};

struct Descriptors;
Descriptors& descriptors();

TEST_P (RealtimeCheckCatches, PlantedWorkInTheArmedRegion)
{
    const auto& c = GetParam();
    descriptors();
    teqo::test::RealtimeCounts counts;
    {
        const teqo::test::ScopedRealtimeCheck check;
        c.work();
        counts = check.counts();
    }

    EXPECT_EQ (counts.allocations > 0, c.allocates);
    EXPECT_EQ (counts.locks > 0, c.locks);
    EXPECT_EQ (counts.blockingCalls > 0, c.blocks);
}

// Passes a pointer through a volatile slot, so the optimiser cannot drop a planted
// allocation and its free as a pair.
void* volatile escapedPointer = nullptr;

template <typename Pointer>
Pointer escape (Pointer pointer)
{
    escapedPointer = pointer;
    return static_cast<Pointer> (escapedPointer);
}

// Kept outside the planted work, so that only the call under test happens while armed.
juce::AudioBuffer<float> bufferToResize (2, 64);
juce::Array<int> arrayToGrow;
juce::CriticalSection lockToTake;
std::vector<float> reservedVector (256);
pthread_mutex_t plainMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_rwlock_t readWriteLock = PTHREAD_RWLOCK_INITIALIZER;

// Descriptors opened before the check is armed, so that only the call under test counts.
struct Descriptors
{
    Descriptors()
    {
        pthread_spin_init (&spin, PTHREAD_PROCESS_PRIVATE);
        zero = ::open ("/dev/zero", O_RDONLY);
        null = ::open ("/dev/null", O_WRONLY);
        file = ::open (juce::File::createTempFile (".spool").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    }

    pthread_spinlock_t spin {};
    int zero = -1, null = -1, file = -1;
};

Descriptors& descriptors()
{
    static Descriptors made;
    return made;
}

// A futex word whose value never matches the wait's expected one: the wait returns at once,
// but the call is a wait all the same.
int futexWord = 0;

void timedLock()
{
    timespec past {};
    pthread_mutex_timedlock (&plainMutex, &past);
    pthread_mutex_unlock (&plainMutex);
}

INSTANTIATE_TEST_SUITE_P (
    Planted, RealtimeCheckCatches,
    testing::Values (
        PlantedCase { "AudioBufferResize", [] { bufferToResize.setSize (2, 48000); }, true, false },
        PlantedCase { "ArrayAdd", [] { arrayToGrow.add (1); }, true, false },
        PlantedCase { "CriticalSectionLock", [] { const juce::ScopedLock lock (lockToTake); }, false, true },
        PlantedCase { "CriticalSectionTryLock", [] { const juce::ScopedTryLock lock (lockToTake); }, false, true },
        PlantedCase { "StdMutexLock", [] { static std::mutex mutex; const std::scoped_lock lock (mutex); }, false, true },
        PlantedCase { "OperatorNew", [] { delete escape (new int (7)); }, true, false },
        PlantedCase { "AlignedOperatorNew", [] { struct alignas (64) Wide { float lanes[16]; }; delete escape (new Wide()); }, true, false },
        PlantedCase { "Calloc", [] { std::free (escape (std::calloc (16, 4))); }, true, false },
        PlantedCase { "Realloc", [] { std::free (escape (std::realloc (nullptr, 32))); }, true, false },
        PlantedCase { "Valloc", [] { std::free (escape (::valloc (64))); }, true, false },
        PlantedCase { "Pvalloc", [] { std::free (escape (::pvalloc (64))); }, true, false },
        PlantedCase { "MutexTimedLock", [] { timedLock(); }, false, true },
        PlantedCase { "ReadLock", [] { pthread_rwlock_rdlock (&readWriteLock); pthread_rwlock_unlock (&readWriteLock); }, false, true },
        PlantedCase { "WriteLock", [] { pthread_rwlock_wrlock (&readWriteLock); pthread_rwlock_unlock (&readWriteLock); }, false, true },
        PlantedCase { "TryReadLock", [] { if (pthread_rwlock_tryrdlock (&readWriteLock) == 0) pthread_rwlock_unlock (&readWriteLock); }, false, true },
        PlantedCase { "SpinLock", [] { pthread_spin_lock (&descriptors().spin); pthread_spin_unlock (&descriptors().spin); }, false, true },
        PlantedCase { "Open", [] { ::close (::open ("/dev/null", O_RDONLY)); }, false, false, true },
        PlantedCase { "Read", [] { char byte; (void) ! ::read (descriptors().zero, &byte, 1); }, false, false, true },
        PlantedCase { "Write", [] { (void) ! ::write (descriptors().null, "x", 1); }, false, false, true },
        PlantedCase { "Fsync", [] { ::fsync (descriptors().file); }, false, false, true },
        PlantedCase { "Nanosleep", [] { timespec none {}; ::nanosleep (&none, nullptr); }, false, false, true },
        PlantedCase { "Yield", [] { ::sched_yield(); }, false, false, true },
        PlantedCase { "FutexWait", [] { ::syscall (SYS_futex, &futexWord, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0); }, false, false, true },
        PlantedCase { "FutexWake", [] { ::syscall (SYS_futex, &futexWord, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }, false, false, false },
        PlantedCase { "ArithmeticOnPreparedMemory",
                      [] { for (auto& value : reservedVector) value = value * 0.5f + 1.0f; },
                      false,
                      false }),
    [] (const testing::TestParamInfo<PlantedCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (RealtimeCheck, CountsFreesAndStopsWhenDisarmed)
{
    auto* memory = std::malloc (64);
    teqo::test::RealtimeCounts counts;
    {
        teqo::test::ScopedRealtimeCheck check;
        std::free (memory);
        counts = check.disarm();
        std::free (escape (std::malloc (64))); // after disarming: not counted
        EXPECT_EQ (check.counts().allocations, 0u);
    }

    EXPECT_EQ (counts.deallocations, 1u);
    EXPECT_EQ (counts.allocations, 0u);
}

TEST (RealtimeCheck, OtherThreadsAreNeverCounted)
{
    std::atomic<int> stage { 0 };
    std::thread other ([&stage] {
        while (stage.load() == 0)
            std::this_thread::yield();

        juce::Array<int> values;
        for (int i = 0; i < 100; ++i)
            values.add (i);
        const juce::ScopedLock lock (lockToTake);
        stage = 2;
    });

    teqo::test::RealtimeCounts counts;
    {
        const teqo::test::ScopedRealtimeCheck check;
        stage = 1;
        while (stage.load() != 2)
            ; // spins: yielding would be counted as a blocking call
        counts = check.counts();
    }
    other.join();

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.locks << " locks";
}
} // namespace
