#include "service/ServiceConnection.h"

namespace teqo
{
ServiceConnection::ServiceConnection (std::atomic<bool>& onlineMirror)
    : online (onlineMirror)
{
}

bool ServiceConnection::available() const
{
    const std::scoped_lock hold (lock);
    return state == reachable;
}

ServiceConnection::Snapshot ServiceConnection::snapshot() const
{
    const std::scoped_lock hold (lock);
    return { state, probes > 0 };
}

int ServiceConnection::probesInFlight() const
{
    const std::scoped_lock hold (lock);
    return probes;
}

std::uint64_t ServiceConnection::generation() const
{
    const std::scoped_lock hold (lock);
    return outcomes;
}

void ServiceConnection::record (bool wasReachable)
{
    const std::scoped_lock hold (lock);
    recordLocked (wasReachable);
}

std::uint64_t ServiceConnection::beginProbe()
{
    const std::scoped_lock hold (lock);
    ++probes;
    return outcomes;
}

void ServiceConnection::finishProbe (std::uint64_t startedGeneration, bool wasReachable)
{
    const std::scoped_lock hold (lock);

    if (probes > 0)
        --probes;

    // Anything recorded while the probe ran is newer than the probe's own view.
    if (outcomes == startedGeneration)
        recordLocked (wasReachable);
}

void ServiceConnection::copyInto (ServiceConnection& workerRecord) const
{
    workerRecord.record (available());
}

void ServiceConnection::recordLocked (bool wasReachable)
{
    state = wasReachable ? reachable : unreachable;
    ++outcomes;

    // Stored before the lock is let go, so writers reach the mirror in the order they
    // changed the state and an older value never lands over a newer one.
    online.store (state == reachable);
}

bool serviceReachableAfterReply (int status, const juce::String& errorCode)
{
    if (status == 429 && (errorCode == "device_queue_full" || errorCode == "too_many_jobs"))
        return true;

    return ! (status == 0 || status == 408 || status == 429 || status >= 500);
}

bool serviceReachableAfterResult (const juce::MemoryBlock& resultBytes)
{
    if (resultBytes.getSize() < 44)
        return false;

    const auto* bytes = static_cast<const char*> (resultBytes.getData());
    return std::memcmp (bytes, "RIFF", 4) == 0 && std::memcmp (bytes + 8, "WAVE", 4) == 0;
}
} // namespace teqo
