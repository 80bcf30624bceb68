#include "processor/timeline/TimelineRuler.h"

#include "ara/AraMusicalTime.h"

#include <algorithm>
#include <cmath>

namespace teqo::timelineRuler
{
namespace
{
constexpr double edgeTolerance = 0.000000001;

bool inBounds (double value) noexcept
{
    return std::isfinite (value) && std::abs (value) <= maxMagnitude;
}

// Every `step`-th bar from the first multiple of the step at or after `firstBar`.
std::int64_t stepFor (std::int64_t firstBar, std::int64_t lastBar, int wanted) noexcept
{
    return std::max<std::int64_t> (0, (lastBar - firstBar) / std::min (std::max (wanted, 1), maxTicks)) + 1;
}

std::int64_t firstMultiple (std::int64_t firstBar, std::int64_t step) noexcept
{
    return (std::int64_t) std::ceil ((double) firstBar / (double) step) * step;
}
} // namespace

juce::String label (std::int64_t bar)
{
    return juce::String (bar >= 0 ? bar + 1 : bar);
}

std::vector<AraTimelineTick> fromFrame (const HostTimelineFrame& frame, double start, double end, int wanted)
{
    std::vector<AraTimelineTick> ticks;

    if (! frame.hasSamplePosition || ! frame.hasMusicalPosition || ! (frame.sampleRate > 0.0) || ! (frame.tempo > 0.0)
        || ! std::isfinite (start) || ! std::isfinite (end) || ! (start < end))
        return ticks;

    const auto quartersPerBar = frame.timeSignatureNumerator * 4.0 / std::max (1, frame.timeSignatureDenominator);
    const auto origin = (double) frame.samplePosition / frame.sampleRate;
    const auto barsFrom = [&] (double t)
    { return ((t - origin) * frame.tempo / 60.0 + frame.ppqPosition - frame.ppqPositionOfLastBarStart) / quartersPerBar; };

    const auto first = std::ceil (barsFrom (start) - edgeTolerance) + (double) frame.bar;
    const auto last = std::floor (barsFrom (end) + edgeTolerance) + (double) frame.bar;

    if (! inBounds (first) || ! inBounds (last))
        return ticks;

    const auto firstBar = (std::int64_t) first;
    const auto lastBar = (std::int64_t) last;
    const auto step = stepFor (firstBar, lastBar, wanted);

    for (auto b = firstMultiple (firstBar, step); b <= lastBar && (int) ticks.size() < maxTicks; b += step)
    {
        const auto seconds = ((double) (b - frame.bar) * quartersPerBar + frame.ppqPositionOfLastBarStart - frame.ppqPosition) * 60.0 / frame.tempo
                           + origin;
        ticks.push_back ({ seconds, label (b) });
    }

    return ticks;
}

std::vector<AraTimelineTick> fromMusicalContext (const std::vector<ara::TempoEntry>& tempo, const std::vector<ara::BarSignature>& bars,
                                                 double start, double end, int wanted)
{
    std::vector<AraTimelineTick> ticks;

    if (tempo.size() < 2 || bars.empty() || ! std::isfinite (start) || ! std::isfinite (end) || ! (start < end))
        return ticks;

    const ara::TempoConverter tempoMap (tempo);
    const ara::BarSignaturesConverter metre (bars);

    if (! tempoMap.usable() || ! metre.usable())
        return ticks;

    const auto quarterStart = tempoMap.quarterForTime (start);
    const auto quarterEnd = tempoMap.quarterForTime (end);

    if (! inBounds (quarterStart) || ! inBounds (quarterEnd))
        return ticks;

    const auto firstBar = (std::int64_t) metre.barIndexForQuarter (quarterStart);
    const auto lastBar = (std::int64_t) metre.barIndexForQuarter (quarterEnd);
    const auto step = stepFor (firstBar, lastBar, wanted);

    for (auto b = firstMultiple (firstBar, step); b <= lastBar && (int) ticks.size() < maxTicks; b += step)
    {
        const auto seconds = tempoMap.timeForQuarter (metre.quarterForBarIndex ((double) b));

        if (std::isfinite (seconds) && start <= seconds && seconds <= end)
            ticks.push_back ({ seconds, label (b) });
    }

    return ticks;
}
} // namespace teqo::timelineRuler
