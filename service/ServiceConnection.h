#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace teqo
{
// Whether the remote service was reachable the last time anything talked to it. Every
// part that contacts the service records the outcome here; connectivity probes refresh it,
// and a probe's result is dropped when another outcome was recorded while it ran.
//
// All operations may be called from any thread. No other lock is taken while this record's
// lock is held.
class ServiceConnection
{
public:
    enum State : int
    {
        unknown = 0,
        reachable = 1,
        unreachable = 2,
    };

    struct Snapshot
    {
        int state = unknown;
        bool probing = false;
    };

    // The record keeps `onlineMirror` equal to (state is reachable) after every change, for
    // readers that must not take the lock.
    explicit ServiceConnection (std::atomic<bool>& onlineMirror);

    // True when the service was reachable at the last recorded outcome.
    bool available() const;

    // The state and whether a probe is in flight, read in one step.
    Snapshot snapshot() const;

    // The number of probes started and not yet finished.
    int probesInFlight() const;

    // The number of outcomes recorded so far.
    std::uint64_t generation() const;

    // Records one outcome: the state becomes reachable or unreachable and the generation
    // grows by one.
    void record (bool wasReachable);

    // Starts a probe; returns the generation it must still see when it finishes.
    std::uint64_t beginProbe();

    // Finishes a probe started at `startedGeneration`: lowers the probe count and records
    // the outcome only when nothing else was recorded meanwhile.
    void finishProbe (std::uint64_t startedGeneration, bool wasReachable);

    // Gives a worker's record the owner's reachability, so a worker never starts unknown.
    void copyInto (ServiceConnection& workerRecord) const;

private:
    // Sets the state, counts the outcome and updates the mirror; the caller holds `lock`.
    void recordLocked (bool wasReachable);

    mutable std::mutex lock;
    int state = unknown;
    int probes = 0;
    std::uint64_t outcomes = 0;
    std::atomic<bool>& online;
};

// Whether an HTTP reply of the job client shows the service reachable: status 0 (no usable
// reply), 408, 429 and 500 and above show it unreachable, except an admission refusal
// (429 with the error code "device_queue_full" or "too_many_jobs"), which it sends only
// when it is up.
bool serviceReachableAfterReply (int status, const juce::String& errorCode);

// Whether a processed result's bytes show the service reachable: a WAV file has at least
// its 44-byte header with the "RIFF" and "WAVE" marks.
bool serviceReachableAfterResult (const juce::MemoryBlock& resultBytes);
} // namespace teqo
