#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace teqo
{
// The folder of this user's lock and marker files: "teqo" in $XDG_RUNTIME_DIR when that is set
// and belongs to this user alone, else "Teqo/Locks" in the user's configuration folder; made
// 0700 when missing. Empty when neither is a folder of this user's alone that nobody else may
// write: then no lock is taken and no marker made. Any thread.
juce::File userLockFolder();

// Opens a lock or marker file, creating it 0600 when missing, with the given access flags
// (O_RDONLY, O_RDWR): never through a link, never blocking on a pipe or device planted under
// its name, and only when it is a regular file of this user with no other name. The caller
// closes the descriptor; -1 when the file cannot be had. Any thread.
int openLockFile (const juce::File& file, int accessFlags);

// A lock shared by every thread of every process of this user under one name: an exclusive
// lock on a file of userLockFolder(). Names are per user, so another local user can neither
// hold nor plant them. The file lock belongs to one open file, so each name has one
// process-wide entry that pairs it with a mutex, and threads of this process queue on the
// mutex first.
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
