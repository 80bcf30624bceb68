#include "ara/AraMusicalTime.h"

#include <algorithm>
#include <cmath>

namespace teqo::ara
{
namespace
{
// Within this many bars a position counts as the bar line itself, so that a bar start
// computed through time and tempo lands in its own bar.
constexpr double barTolerance = 1.0e-9;
} // namespace

TempoConverter::TempoConverter (std::vector<TempoEntry> given)
{
    std::stable_sort (given.begin(), given.end(), [] (const auto& a, const auto& b) { return a.timePosition < b.timePosition; });

    for (const auto& entry : given)
    {
        if (! std::isfinite (entry.timePosition) || ! std::isfinite (entry.quarterPosition))
            continue;

        if (! entries.empty() && (entry.timePosition <= entries.back().timePosition || entry.quarterPosition <= entries.back().quarterPosition))
            continue;

        entries.push_back (entry);
    }
}

double TempoConverter::quarterForTime (double seconds) const noexcept
{
    const auto after = std::upper_bound (entries.begin() + 1, entries.end() - 1, seconds,
                                         [] (double t, const TempoEntry& e) { return t < e.timePosition; });
    const auto& a = *(after - 1);
    const auto& b = *after;
    return a.quarterPosition + (seconds - a.timePosition) * (b.quarterPosition - a.quarterPosition) / (b.timePosition - a.timePosition);
}

double TempoConverter::timeForQuarter (double quarter) const noexcept
{
    const auto after = std::upper_bound (entries.begin() + 1, entries.end() - 1, quarter,
                                         [] (double q, const TempoEntry& e) { return q < e.quarterPosition; });
    const auto& a = *(after - 1);
    const auto& b = *after;
    return a.timePosition + (quarter - a.quarterPosition) * (b.timePosition - a.timePosition) / (b.quarterPosition - a.quarterPosition);
}

BarSignaturesConverter::BarSignaturesConverter (const std::vector<BarSignature>& given)
{
    auto signatures = given;
    std::erase_if (signatures, [] (const auto& s) { return ! std::isfinite (s.position); });
    std::stable_sort (signatures.begin(), signatures.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });

    for (const auto& signature : signatures)
    {
        Segment segment;
        segment.position = signature.position;
        segment.barLength = std::max (1, signature.numerator) * 4.0 / std::max (1, signature.denominator);

        if (! segments.empty())
        {
            auto& previous = segments.back();

            // A signature at the same position replaces the one before it.
            if (signature.position <= previous.position)
            {
                previous.barLength = segment.barLength;
                continue;
            }

            segment.firstBar = previous.firstBar + std::ceil ((segment.position - previous.position) / previous.barLength - barTolerance);
        }

        segments.push_back (segment);
    }
}

double BarSignaturesConverter::barIndexForQuarter (double quarter) const noexcept
{
    const auto after = std::upper_bound (segments.begin() + 1, segments.end(), quarter,
                                         [] (double q, const Segment& s) { return q < s.position; });
    const auto& segment = *(after - 1);
    auto bar = segment.firstBar + std::floor ((quarter - segment.position) / segment.barLength + barTolerance);

    // A quarter just short of the next signature stays in the (possibly short) last bar before it.
    if (after != segments.end())
        bar = std::min (bar, after->firstBar - 1.0);

    return bar;
}

double BarSignaturesConverter::quarterForBarIndex (double bar) const noexcept
{
    const auto after = std::upper_bound (segments.begin() + 1, segments.end(), bar,
                                         [] (double b, const Segment& s) { return b < s.firstBar; });
    const auto& segment = *(after - 1);
    return segment.position + (bar - segment.firstBar) * segment.barLength;
}
} // namespace teqo::ara
