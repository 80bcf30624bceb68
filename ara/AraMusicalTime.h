#pragma once

#include "ara/AraModel.h"

#include <cstdint>
#include <vector>

namespace teqo::ara
{
// Converts between playback time and quarter notes over a musical context's tempo entries:
// linear between neighbouring entries, and beyond the first and last entries along the
// first and last segments. Entries that do not advance in both time and quarters after the
// previous one are dropped; the converter is usable only with at least two left. Pure.
class TempoConverter
{
public:
    explicit TempoConverter (std::vector<TempoEntry> entries);

    bool usable() const noexcept { return entries.size() >= 2; }

    // Both need a usable converter.
    double quarterForTime (double seconds) const noexcept;
    double timeForQuarter (double quarter) const noexcept;

private:
    std::vector<TempoEntry> entries;
};

// Counts bars over a musical context's bar signatures. Bar 0 starts at the first signature;
// bars before it keep the first signature's length (negative indices); every further signature
// starts a new bar at its position, so a bar cut short by it still counts as one. Signatures
// are taken in order of position; a non-positive numerator or denominator counts as 1. Pure.
class BarSignaturesConverter
{
public:
    explicit BarSignaturesConverter (const std::vector<BarSignature>& signatures);

    bool usable() const noexcept { return ! segments.empty(); }

    // The index of the bar holding the quarter; needs a usable converter.
    double barIndexForQuarter (double quarter) const noexcept;
    // The quarter at which the bar starts; needs a usable converter.
    double quarterForBarIndex (double bar) const noexcept;

private:
    struct Segment
    {
        double position = 0.0; // quarters
        double barLength = 4.0; // quarters
        double firstBar = 0.0;
    };

    std::vector<Segment> segments;
};
} // namespace teqo::ara
