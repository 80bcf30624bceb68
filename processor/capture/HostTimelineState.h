#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace teqo
{
// One reading of the host transport, as a view sees it.
struct HostTimelineSnapshot
{
    bool hasSamplePosition = false;
    bool isPlaying = false;
    bool hasMusicalPosition = false;
    std::int64_t samplePosition = 0;
    std::int64_t anchorSample = 0;
    std::int64_t bar = 0;
    double sampleRate = 44100.0;
    double tempo = 0.0;
    double ppqPosition = 0.0;
    double ppqPositionOfLastBarStart = 0.0;
    std::int32_t timeSignatureNumerator = 4;
    std::int32_t timeSignatureDenominator = 4;
    double steadyClockSeconds = 0.0;
    bool valid = false;
};

// The frame of the transport that the timeline views read.
using HostTimelineFrame = HostTimelineSnapshot;

// The host transport as the processor last saw it, published with a sequence counter so that
// one writer (the audio callback, or preparation while the device is stopped) never waits
// and readers on any thread retry until they see a whole snapshot. Every field is atomic.
class HostTimelineState
{
public:
    // Publishes a snapshot; the single writer only. Lock- and allocation-free.
    void write (const HostTimelineSnapshot& snapshot) noexcept
    {
        sequence.fetch_add (1);
        hasSamplePosition.store (snapshot.hasSamplePosition);
        isPlaying.store (snapshot.isPlaying);
        hasMusicalPosition.store (snapshot.hasMusicalPosition);
        samplePosition.store (snapshot.samplePosition);
        anchorSample.store (snapshot.anchorSample);
        bar.store (snapshot.bar);
        sampleRate.store (snapshot.sampleRate);
        tempo.store (snapshot.tempo);
        ppqPosition.store (snapshot.ppqPosition);
        ppqPositionOfLastBarStart.store (snapshot.ppqPositionOfLastBarStart);
        timeSignatureNumerator.store (snapshot.timeSignatureNumerator);
        timeSignatureDenominator.store (snapshot.timeSignatureDenominator);
        steadyClockSeconds.store (snapshot.steadyClockSeconds);
        valid.store (snapshot.valid);
        sequence.fetch_add (1);
    }

    // The latest whole snapshot; any thread. Retries while a write is in progress.
    HostTimelineSnapshot read() const noexcept
    {
        for (;;)
            if (auto whole = readOnce())
                return *whole;
    }

    // The latest whole snapshot within three attempts; none when every attempt met a write in
    // progress (the caller then uses the default frame). Any thread; never waits.
    std::optional<HostTimelineSnapshot> tryRead() const noexcept
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (auto whole = readOnce())
                return whole;

        return std::nullopt;
    }

    // The counter: odd while a write is in progress.
    std::uint32_t sequenceCount() const noexcept { return sequence.load(); }

private:
    std::optional<HostTimelineSnapshot> readOnce() const noexcept
    {
        const auto before = sequence.load();

        if ((before & 1u) != 0)
            return std::nullopt;

        HostTimelineSnapshot s;
        s.hasSamplePosition = hasSamplePosition.load();
        s.isPlaying = isPlaying.load();
        s.hasMusicalPosition = hasMusicalPosition.load();
        s.samplePosition = samplePosition.load();
        s.anchorSample = anchorSample.load();
        s.bar = bar.load();
        s.sampleRate = sampleRate.load();
        s.tempo = tempo.load();
        s.ppqPosition = ppqPosition.load();
        s.ppqPositionOfLastBarStart = ppqPositionOfLastBarStart.load();
        s.timeSignatureNumerator = timeSignatureNumerator.load();
        s.timeSignatureDenominator = timeSignatureDenominator.load();
        s.steadyClockSeconds = steadyClockSeconds.load();
        s.valid = valid.load();

        if (sequence.load() != before)
            return std::nullopt;

        return s;
    }

    std::atomic<std::uint32_t> sequence { 0 };
    std::atomic<bool> hasSamplePosition { false };
    std::atomic<bool> isPlaying { false };
    std::atomic<bool> hasMusicalPosition { false };
    std::atomic<std::int64_t> samplePosition { 0 };
    std::atomic<std::int64_t> anchorSample { 0 };
    std::atomic<std::int64_t> bar { 0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> tempo { 0.0 };
    std::atomic<double> ppqPosition { 0.0 };
    std::atomic<double> ppqPositionOfLastBarStart { 0.0 };
    std::atomic<std::int32_t> timeSignatureNumerator { 4 };
    std::atomic<std::int32_t> timeSignatureDenominator { 4 };
    std::atomic<double> steadyClockSeconds { 0.0 };
    std::atomic<bool> valid { false };
};
} // namespace teqo
