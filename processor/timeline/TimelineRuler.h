#pragma once

#include "ara/AraModel.h"
#include "processor/capture/HostTimelineState.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace teqo
{
// One ruler mark: where a bar starts on the timeline and its number.
struct AraTimelineTick
{
    double seconds = 0.0;
    juce::String label;

    // The view repaints only when the list changes.
    bool operator== (const AraTimelineTick&) const = default;
};

namespace timelineRuler
{
// The most marks a ruler carries, and the largest bar index or quarter it accepts.
inline constexpr int maxTicks = 128;
inline constexpr double maxMagnitude = 100000000.0;

// The bar's number as the ruler shows it: bars count 1, 2, 3 from index 0; before it -1, -2.
juce::String label (std::int64_t bar);

// The bar starts within [start, end] seconds, at most `wanted` (capped to 128) spread evenly
// on multiples of a whole step, assuming the frame's tempo and metre hold over the whole range.
// Empty without a sample and musical position, a positive rate and tempo, or a finite range.
std::vector<AraTimelineTick> fromFrame (const HostTimelineFrame& frame, double start, double end, int wanted);

// The same over a musical context's tempo entries and bar signatures. Empty with fewer than
// two usable tempo entries or no bar signature.
std::vector<AraTimelineTick> fromMusicalContext (const std::vector<ara::TempoEntry>& tempo,
                                                 const std::vector<ara::BarSignature>& bars, double start, double end,
                                                 int wanted);
} // namespace timelineRuler
} // namespace teqo
