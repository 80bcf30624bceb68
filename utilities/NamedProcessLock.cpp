#include "utilities/NamedProcessLock.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teqo
{
namespace
{
constexpr int lockPollMilliseconds = 10;
constexpr int longestLockNameCharacters = 120;

// A real folder (no link) owned by this user.
bool isOwnedFolder (const juce::File& folder, struct stat& status)
{
    return ::lstat (folder.getFullPathName().toRawUTF8(), &status) == 0 && S_ISDIR (status.st_mode)
        && status.st_uid == ::geteuid();
}

// A folder of this user that neither the group nor others may write.
bool isOwnFolder (const juce::File& folder)
{
    struct stat status {};
    return isOwnedFolder (folder, status) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool makeFolders (const juce::File& folder, const juce::File& parent)
{
    if (folder == parent || folder.isDirectory())
        return true;

    return makeFolders (folder.getParentDirectory(), parent)
        && (::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU) == 0 || errno == EEXIST);
}

// The folder below `parent`, made 0700 when missing (with any missing folder between) and
// made the user's alone when it is the user's own.
juce::File ownFolderBelow (const juce::File& parent, const juce::String& relativePath)
{
    const auto folder = parent.getChildFile (relativePath);
    struct stat status {};

    if (! makeFolders (folder, parent) || ! isOwnedFolder (folder, status))
        return {};

    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU) != 0)
        return {};

    return folder;
}

juce::File environmentFolder (const char* variable)
{
    const auto* value = std::getenv (variable);

    // Only an absolute path counts; a relative one would depend on the working folder.
    if (value == nullptr || *value != '/')
        return {};

    return juce::File (juce::String::fromUTF8 (value));
}

// The lock file of a name: the name's safe characters, and a hash of the whole name when some
// were replaced or it is long, so that two names never share a file.
juce::String lockFileName (const juce::String& name)
{
    auto safe = name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");

    if (safe != name || safe.length() > longestLockNameCharacters || safe.startsWithChar ('.'))
        safe = safe.substring (0, longestLockNameCharacters).trimCharactersAtStart (".") + "-"
             + juce::String::toHexString (name.hashCode64());

    return safe + ".lock";
}
} // namespace

juce::File userLockFolder()
{
    if (const auto runtime = environmentFolder ("XDG_RUNTIME_DIR"); runtime != juce::File() && isOwnFolder (runtime))
        if (const auto folder = ownFolderBelow (runtime, "teqo"); folder != juce::File())
            return folder;

    auto configuration = environmentFolder ("XDG_CONFIG_HOME");

    if (configuration == juce::File())
        if (const auto home = environmentFolder ("HOME"); home != juce::File())
            configuration = home.getChildFile (".config");

    if (configuration == juce::File())
        return {};

    if (! configuration.isDirectory() && ! configuration.createDirectory().wasOk())
        return {};

    return ownFolderBelow (configuration, "Teqo/Locks");
}

int openLockFile (const juce::File& file, int accessFlags)
{
    int descriptor;

    do
        descriptor = ::open (file.getFullPathName().toRawUTF8(), accessFlags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                             S_IRUSR | S_IWUSR);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return -1;

    struct stat status {};

    if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1)
    {
        ::close (descriptor);
        return -1;
    }

    return descriptor;
}

//==============================================================================
struct ScopedNamedProcessLock::Entry
{
    explicit Entry (const juce::String& lockName) : name (lockName) {}

    const juce::String name;
    // Whether a thread of this process holds the name; a flag under a mutex rather than a
    // timed mutex, which ThreadSanitizer cannot follow.
    std::mutex guard;
    std::condition_variable released;
    bool held = false;
    // The locked file while held; opened and closed only by the thread that set `held`.
    int descriptor = -1;

    // Takes the file lock, trying again every few milliseconds until the time-out (negative:
    // none, 0: one try).
    bool lockFile (int timeoutMilliseconds)
    {
        const auto folder = userLockFolder();

        if (folder == juce::File())
            return false;

        descriptor = openLockFile (folder.getChildFile (lockFileName (name)), O_RDWR);

        if (descriptor < 0)
            return false;

        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (;;)
        {
            if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
                return true;

            if (errno != EWOULDBLOCK && errno != EINTR)
                break;

            const auto waited = juce::Time::getMillisecondCounterHiRes() - start;

            if (timeoutMilliseconds >= 0 && waited >= timeoutMilliseconds)
                break;

            const auto pause = timeoutMilliseconds < 0 ? lockPollMilliseconds
                                                        : juce::jlimit (1, lockPollMilliseconds, (int) (timeoutMilliseconds - waited) + 1);
            juce::Thread::sleep (pause);
        }

        unlockFile();
        return false;
    }

    void unlockFile()
    {
        if (descriptor >= 0)
            ::close (descriptor); // closing drops the lock

        descriptor = -1;
    }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (guard);
            held = false;
        }

        released.notify_one();
    }
};

namespace
{
std::shared_ptr<ScopedNamedProcessLock::Entry> entryFor (const juce::String& name)
{
    // Entries live as long as the process, so that every thread of it queues on one mutex
    // per name.
    static std::mutex registryLock;
    static std::map<juce::String, std::shared_ptr<ScopedNamedProcessLock::Entry>> registry;

    const std::lock_guard<std::mutex> guard (registryLock);
    auto& entry = registry[name];

    if (entry == nullptr)
        entry = std::make_shared<ScopedNamedProcessLock::Entry> (name);

    return entry;
}
} // namespace

ScopedNamedProcessLock::ScopedNamedProcessLock (const juce::String& name, int timeoutMilliseconds)
{
    jassert (name.isNotEmpty());
    take (entryFor (name), timeoutMilliseconds);
}

ScopedNamedProcessLock::ScopedNamedProcessLock (const juce::String& name, int timeoutMilliseconds,
                                                const std::function<bool()>& shouldStop)
{
    jassert (name.isNotEmpty());
    const auto candidate = entryFor (name);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (shouldStop == nullptr || ! shouldStop())
    {
        take (candidate, 0);

        if (entry != nullptr)
            return;

        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

        if (remaining <= 0.0)
            return;

        if (const auto pause = (int) juce::jmin (remaining + 1.0, (double) pollMilliseconds); pause >= 1)
            juce::Thread::sleep (pause);
    }
}

void ScopedNamedProcessLock::take (std::shared_ptr<Entry> candidate, int timeoutMilliseconds)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    {
        std::unique_lock<std::mutex> lock (candidate->guard);
        const auto free = [&candidate] { return ! candidate->held; };

        if (timeoutMilliseconds < 0)
            candidate->released.wait (lock, free);
        else if (! candidate->released.wait_for (lock, std::chrono::milliseconds (timeoutMilliseconds), free))
            return;

        candidate->held = true;
    }

    auto remaining = -1;

    if (timeoutMilliseconds >= 0)
        remaining = juce::jmax (0, timeoutMilliseconds - (int) (juce::Time::getMillisecondCounterHiRes() - start));

    if (! candidate->lockFile (remaining))
    {
        candidate->release();
        return;
    }

    entry = std::move (candidate);
}

ScopedNamedProcessLock::~ScopedNamedProcessLock()
{
    if (entry == nullptr)
        return;

    entry->unlockFile();
    entry->release();
}
} // namespace teqo
