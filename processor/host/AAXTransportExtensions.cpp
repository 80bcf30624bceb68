#include "processor/host/AAXTransportExtensions.h"

#include <chrono>
#include <cmath>

namespace teqo
{
namespace
{
double steadySeconds() noexcept
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (now).count() / 1'000'000'000.0;
}
} // namespace

void AAXTransportExtensions::hostTransportStateChanged (juce::Optional<bool> playing) noexcept
{
    if (playing.hasValue())
    {
        hostPlaying.store (*playing ? 1 : 0);
        return;
    }

    hostPlaying.store (-1);
    HostTimelineSnapshot unknown;
    unknown.steadyClockSeconds = steadySeconds();
    snapshot.write (unknown);
}

void AAXTransportExtensions::hostTransportPositionChanged (juce::Optional<juce::int64> samplePosition, double sampleRate) noexcept
{
    const auto state = hostPlaying.load();
    HostTimelineSnapshot position;
    position.hasSamplePosition = samplePosition.hasValue() && std::isfinite (sampleRate) && sampleRate > 0.0;
    position.isPlaying = state > 0;
    position.samplePosition = samplePosition.orFallback (0);
    position.sampleRate = sampleRate;
    position.steadyClockSeconds = steadySeconds();
    position.valid = state == 0 || state == 1;
    snapshot.write (position);
}
} // namespace teqo
