#include "tests/realtime/RealtimeCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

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
};

void PrintTo (const PlantedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RealtimeCheckCatches : public testing::TestWithParam<PlantedCase>
{
};

TEST_P (RealtimeCheckCatches, PlantedWorkInTheArmedRegion)
{
    const auto& c = GetParam();
    teqo::test::RealtimeCounts counts;
    {
        const teqo::test::ScopedRealtimeCheck check;
        c.work();
        counts = check.counts();
    }

    EXPECT_EQ (counts.allocations > 0, c.allocates);
    EXPECT_EQ (counts.locks > 0, c.locks);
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
            std::this_thread::yield();
        counts = check.counts();
    }
    other.join();

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.locks << " locks";
}
} // namespace
