#include "processor/capture/HostTimelinePosition.h"

#include <chrono>
#include <cmath>

namespace teqo::hostPosition
{
double steadyClockSeconds() noexcept
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (now).count() / 1'000'000'000.0;
}

std::optional<std::int64_t> sampleOf (const juce::AudioPlayHead::PositionInfo& position, double rate) noexcept
{
    if (const auto samples = position.getTimeInSamples())
        return *samples;

    if (const auto seconds = position.getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
        return (std::int64_t) std::llround (*seconds * rate);

    return std::nullopt;
}

void fillMusicalPosition (HostTimelineFrame& snapshot, const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    const auto tempo = position.getBpm();
    const auto ppq = position.getPpqPosition();
    const auto metre = position.getTimeSignature();

    if (! tempo.hasValue() || ! ppq.hasValue() || ! metre.hasValue() || ! std::isfinite (*tempo) || *tempo <= 0.0
        || ! std::isfinite (*ppq) || metre->numerator <= 0 || metre->denominator <= 0)
        return;

    const auto barLength = metre->numerator * 4.0 / metre->denominator;
    const auto hostBarStart = position.getPpqPositionOfLastBarStart();
    const auto lastBarStart = hostBarStart.hasValue() && std::isfinite (*hostBarStart) ? *hostBarStart
                                                                                       : std::floor (*ppq / barLength) * barLength;

    snapshot.hasMusicalPosition = true;
    snapshot.tempo = *tempo;
    snapshot.ppqPosition = *ppq;
    snapshot.ppqPositionOfLastBarStart = lastBarStart;
    snapshot.bar = position.getBarCount().hasValue() ? *position.getBarCount() : (std::int64_t) std::floor (lastBarStart / barLength);
    snapshot.timeSignatureNumerator = metre->numerator;
    snapshot.timeSignatureDenominator = metre->denominator;
}
} // namespace teqo::hostPosition
