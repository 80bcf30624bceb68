#include "utilities/NamedProcessLock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace teqo
{
struct ScopedNamedProcessLock::Entry
{
    explicit Entry (const juce::String& name) : processLock (name) {}

    // Whether a thread of this process holds the name; a flag under a mutex rather than a
    // timed mutex, which ThreadSanitizer cannot follow.
    std::mutex guard;
    std::condition_variable released;
    bool held = false;
    // Entered and left only by the thread that set `held`, so one descriptor per name.
    juce::InterProcessLock processLock;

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
    // Entries live as long as the process: a lock file descriptor closed while another
    // object of this process holds the same name would silently drop that holder's lock.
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

    if (! candidate->processLock.enter (remaining))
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

    entry->processLock.exit();
    entry->release();
}
} // namespace teqo
