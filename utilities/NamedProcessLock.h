#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace teqo
{
// A lock shared by every thread of every process of this user under one name. The
// framework's inter-process lock alone is not enough inside one process: its file lock
// belongs to the process (a second thread would get it too) and is dropped when any
// descriptor of the lock file closes. So each name has one process-wide entry that pairs
// the file lock with a mutex, and threads of this process queue on the mutex first.
class ScopedNamedProcessLock
{
public:
    // Waits at most timeoutMilliseconds (negative: without a limit, 0: one try) for the lock
    // named `name`. Any thread except the audio thread; it may block.
    ScopedNamedProcessLock (const juce::String& name, int timeoutMilliseconds);

    // Tries the lock without waiting, again and again, sleeping at most pollMilliseconds
    // between tries, until it is taken, timeoutMilliseconds have passed since the first try,
    // or shouldStop (asked before every try; may be empty) answers true. For waits that must
    // notice a stop request. Any thread except the audio thread; it may block.
    ScopedNamedProcessLock (const juce::String& name, int timeoutMilliseconds, const std::function<bool()>& shouldStop);

    static constexpr int pollMilliseconds = 20;

    // Releases the lock when it was taken.
    ~ScopedNamedProcessLock();

    // True when this object holds the lock. Any thread.
    bool isLocked() const noexcept { return entry != nullptr; }

    ScopedNamedProcessLock (const ScopedNamedProcessLock&) = delete;
    ScopedNamedProcessLock& operator= (const ScopedNamedProcessLock&) = delete;

    struct Entry;

private:
    std::shared_ptr<Entry> entry;

    void take (std::shared_ptr<Entry> candidate, int timeoutMilliseconds);
};
} // namespace teqo
