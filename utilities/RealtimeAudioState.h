#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace teqo
{
// Hands one value from exactly one writer to exactly one reader without either side ever
// waiting: the writer fills a private slot and exchanges it in, the reader takes the newest
// published slot at the start of its work. The reader never copies an owning handle and
// never frees anything; slots that come back to the writer are reset on its side.
//
// Writers must be serialised by their owner (one publish at a time), and only one thread
// may read at a time.
template <typename T>
class RealtimeAudioState
{
public:
    RealtimeAudioState() = default;
    ~RealtimeAudioState() = default;

    RealtimeAudioState (const RealtimeAudioState&) = delete;
    RealtimeAudioState& operator= (const RealtimeAudioState&) = delete;

    // The writer's private slot, to be filled in place before publish(). Writer only.
    T& writing() noexcept { return slots[(size_t) writeIndex]; }

    // Makes the writer's slot the newest value and resets the slot that comes back (an
    // older value the reader no longer uses, or one it never took). Writer only.
    void publish()
    {
        const auto previous = handoffWord.exchange (writeIndex | newValueBit, std::memory_order_seq_cst);
        writeIndex = previous & indexMask;
        slots[(size_t) writeIndex] = T {};
    }

    // Takes the newest published value if there is one and returns the reader's slot, valid
    // until the reader's next read(). Lock- and allocation-free. Reader only.
    const T& read() noexcept
    {
        if ((handoffWord.load (std::memory_order_acquire) & newValueBit) != 0)
            readIndex = handoffWord.exchange (readIndex, std::memory_order_seq_cst) & indexMask;

        return slots[(size_t) readIndex];
    }

    // Every slot back to the default value and the indices to their start. Only while the
    // reader is not running.
    void reset()
    {
        for (auto& slot : slots)
            slot = T {};

        writeIndex = 0;
        readIndex = 1;
        handoffWord.store (2, std::memory_order_seq_cst);
    }

private:
    static constexpr std::int32_t indexMask = 3;
    static constexpr std::int32_t newValueBit = 4;

    std::array<T, 3> slots {};
    std::int32_t writeIndex = 0;
    std::int32_t readIndex = 1;

    // Bits 0-1: the slot that is neither the writer's nor the reader's; bit 2: that slot
    // holds a value published since the reader last took one.
    std::atomic<std::int32_t> handoffWord { 2 };

    static_assert (std::atomic<std::int32_t>::is_always_lock_free);
};
} // namespace teqo
