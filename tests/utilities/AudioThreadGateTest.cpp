#include "utilities/AudioThreadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace teqo
{
namespace
{
TEST (AudioThreadGate, AReplacementWaitsForTheRunningBlockAndKeepsLaterBlocksOut)
{
    AudioThreadGate gate;
    ASSERT_TRUE (gate.enterBlock());

    std::atomic<bool> holding { false }, release { false };
    std::thread replacing ([&]
    {
        const AudioThreadGate::Replacement hold (gate);
        holding = true;

        while (! release.load())
            std::this_thread::yield();
    });

    // The block that entered is still using the state: the replacement waits for it.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();

    EXPECT_FALSE (holding.load());
    gate.leaveBlock();

    while (! holding.load())
        std::this_thread::yield();

    EXPECT_FALSE (gate.enterBlock()) << "a block that starts while the state is replaced leaves it alone";
    release = true;
    replacing.join();
    EXPECT_TRUE (gate.enterBlock());
    gate.leaveBlock();
}

TEST (AudioThreadGate, AReadingPostponesRestructuringButNotTheBlock)
{
    AudioThreadGate gate;

    {
        const AudioThreadGate::Reading reading (gate);
        ASSERT_TRUE (gate.enterBlock());
        EXPECT_FALSE (gate.beginRestructuring());
        gate.leaveBlock();
    }

    ASSERT_TRUE (gate.enterBlock());
    EXPECT_TRUE (gate.beginRestructuring());
    gate.endRestructuring();
    gate.leaveBlock();
}

// One thread replaces the object again and again while another uses it block by block: every
// block sees a whole object, never one that is being destroyed (checked by the sanitizers).
TEST (GatedOwner, ABlockNeverHoldsAnObjectThatIsDestroyed)
{
    struct Counter
    {
        explicit Counter (int start) : values (std::make_unique<int[]> (64)) { std::fill (values.get(), values.get() + 64, start); }
        std::unique_ptr<int[]> values;
    };

    AudioThreadGate gate;
    GatedOwner<Counter> owner (gate);
    owner = std::make_unique<Counter> (1);

    std::atomic<bool> stop { false };
    std::atomic<int> wholeBlocks { 0 }, tornBlocks { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            if (! gate.enterBlock())
                continue;

            if (const auto* counter = owner.forAudioThread())
            {
                const auto first = counter->values[0];
                auto whole = true;

                for (int i = 1; i < 64; ++i)
                    whole = whole && counter->values[i] == first;

                (whole ? wholeBlocks : tornBlocks).fetch_add (1);
            }

            gate.leaveBlock();
        }
    });

    for (int round = 2; round < 200; ++round)
    {
        owner = std::make_unique<Counter> (round);

        // A block or two with each object before the next replaces it.
        for (const auto seen = wholeBlocks.load(); wholeBlocks.load() == seen;)
            std::this_thread::yield();
    }

    owner = nullptr;
    stop = true;
    audio.join();
    EXPECT_EQ (owner.get(), nullptr);
    EXPECT_GE (wholeBlocks.load(), 198);
    EXPECT_EQ (tornBlocks.load(), 0);
}
} // namespace
} // namespace teqo
