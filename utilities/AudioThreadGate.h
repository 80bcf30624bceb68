#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace teqo
{
// The hand-over of state that the audio thread uses in place, block by block (a clip's audio
// and positions, the timeline it plays), with the threads that replace that state or read it
// as a whole.
//
// The audio thread asks once per block whether it may use the state. A thread that replaces
// it holds a Replacement: from the next block on the audio thread leaves the state alone, and
// the Replacement waits until a block that is using it has ended. A thread that only reads the
// state's storage (sizes, buffers) holds a Reading: the audio thread then keeps using the
// state but postpones changing its storage to a later block. Waiting for a running block to
// end is not enough on its own, because the next block starts right after; the gate closes
// first.
//
// The audio thread never waits and takes no lock: it makes a few atomic stores and loads per
// block. Holders may nest and may come from several threads; they never run on the audio
// thread.
class AudioThreadGate
{
public:
    AudioThreadGate() = default;
    AudioThreadGate (const AudioThreadGate&) = delete;
    AudioThreadGate& operator= (const AudioThreadGate&) = delete;

    // Once at the start of a block: true when no replacement is held, so the block may use
    // the state until leaveBlock(). Audio thread.
    bool enterBlock() noexcept
    {
        inside.store (true);

        if (replacers.load() == 0)
            return true;

        inside.store (false, std::memory_order_release);
        return false;
    }

    // At the end of a block that entered. Audio thread.
    void leaveBlock() noexcept { inside.store (false, std::memory_order_release); }

    // Inside a block that entered: true when no other thread reads the state's storage now;
    // the block may then change the storage until endRestructuring(). Audio thread.
    bool beginRestructuring() noexcept
    {
        restructuring.store (true);

        if (readers.load() == 0)
            return true;

        restructuring.store (false, std::memory_order_release);
        return false;
    }

    void endRestructuring() noexcept { restructuring.store (false, std::memory_order_release); }

    // Keeps the audio thread away from the state while it is replaced. Any thread but the audio
    // thread.
    class Replacement
    {
    public:
        explicit Replacement (AudioThreadGate& gateToHold) noexcept : gate (gateToHold)
        {
            gate.replacers.fetch_add (1);

            while (gate.inside.load())
                std::this_thread::yield();
        }

        ~Replacement() { gate.replacers.fetch_sub (1); }

        Replacement (const Replacement&) = delete;
        Replacement& operator= (const Replacement&) = delete;

    private:
        AudioThreadGate& gate;
    };

    // Keeps the audio thread from changing the state's storage while it is read. Any thread
    // but the audio thread.
    class Reading
    {
    public:
        explicit Reading (AudioThreadGate& gateToHold) noexcept : gate (gateToHold)
        {
            gate.readers.fetch_add (1);

            while (gate.restructuring.load())
                std::this_thread::yield();
        }

        ~Reading() { gate.readers.fetch_sub (1); }

        Reading (const Reading&) = delete;
        Reading& operator= (const Reading&) = delete;

    private:
        AudioThreadGate& gate;
    };

private:
    // Each side stores its own flag before it loads the other's, both sequentially consistent,
    // so at least one of them sees the other; letting go needs only a release.
    std::atomic<bool> inside { false };
    std::atomic<bool> restructuring { false };
    std::atomic<int> replacers { 0 };
    std::atomic<int> readers { 0 };
};

// Owns an object that the audio thread uses through an AudioThreadGate (the capture timeline):
// the owner's thread replaces it with the gate held, so a block sees the old object or the
// new one, never a freed one; the old object is destroyed once no block can hold it.
template <typename T>
class GatedOwner
{
public:
    explicit GatedOwner (AudioThreadGate& gateToUse) noexcept : gate (gateToUse) {}
    ~GatedOwner() { replace (nullptr); }

    GatedOwner (const GatedOwner&) = delete;
    GatedOwner& operator= (const GatedOwner&) = delete;

    // Replaces the object (with nothing, for a null pointer). Owner's thread.
    template <typename U>
    GatedOwner& operator= (std::unique_ptr<U> next)
    {
        replace (std::unique_ptr<T> (std::move (next)));
        return *this;
    }

    GatedOwner& operator= (std::nullptr_t)
    {
        replace (nullptr);
        return *this;
    }

    void reset (T* next = nullptr) { replace (std::unique_ptr<T> (next)); }

    // The object, for its owner's thread.
    T* get() const noexcept { return owned.get(); }
    T* operator->() const noexcept { return owned.get(); }
    T& operator*() const noexcept { return *owned; }
    explicit operator bool() const noexcept { return owned != nullptr; }
    bool operator== (std::nullptr_t) const noexcept { return owned == nullptr; }

    // The object as the audio thread may use it, inside a block the gate let in. Audio thread.
    T* forAudioThread() const noexcept { return published.load (std::memory_order_acquire); }

private:
    void replace (std::unique_ptr<T> next)
    {
        std::unique_ptr<T> old;

        {
            const AudioThreadGate::Replacement hold (gate);
            old = std::exchange (owned, std::move (next));
            published.store (owned.get(), std::memory_order_release);
        }

        old.reset();
    }

    AudioThreadGate& gate;
    std::unique_ptr<T> owned;
    std::atomic<T*> published { nullptr };
};
} // namespace teqo
