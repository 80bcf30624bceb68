#include "standalone/analysis/MusicKeyDecision.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace teqo
{
namespace
{
// Tonic pitch classes of the minor classes 0 to 11 and the major classes 12 to 23.
constexpr std::array<int, 12> minorTonics { 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1 };
constexpr std::array<int, 12> majorTonics { 11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4 };

int group (const MusicKeyEstimate& estimate) noexcept { return estimate.index % 12; }

bool decisive (const MusicKeyEstimate& estimate, double probability, double margin) noexcept
{
    return estimate.probability >= probability && estimate.margin >= margin;
}
} // namespace

bool MusicKeyEstimate::valid() const noexcept
{
    return index >= 0 && index <= 23 && std::isfinite (probability) && probability >= 0.0 && probability <= 1.0
        && std::isfinite (margin) && margin >= 0.0 && margin <= probability;
}

int musicKeyTonic (int index) noexcept
{
    return index < 12 ? minorTonics[(std::size_t) index] : majorTonics[(std::size_t) (index - 12)];
}

const char* musicKeyScale (int index) noexcept
{
    return index < 12 ? "min" : "maj";
}

MusicKeyEstimate musicKeyFromLogits (const std::vector<float>& logits)
{
    if (logits.size() != 24 || ! std::all_of (logits.begin(), logits.end(), [] (float value) { return std::isfinite (value); }))
        return {};

    const auto largest = (double) *std::max_element (logits.begin(), logits.end());
    std::array<double, 24> e {};
    double sum = 0.0;

    for (std::size_t i = 0; i < 24; ++i)
    {
        e[i] = std::exp ((double) logits[i] - largest);
        sum += e[i];
    }

    std::array<double, 12> shares {};
    for (std::size_t c = 0; c < 12; ++c)
        shares[c] = (e[c] + e[c + 12]) / sum;

    const auto best = (std::size_t) (std::max_element (shares.begin(), shares.end()) - shares.begin());
    double second = 0.0;
    for (std::size_t c = 0; c < 12; ++c)
        if (c != best)
            second = std::max (second, shares[c]);

    // On equal values the minor key.
    const auto index = (int) (e[best + 12] > e[best] ? best + 12 : best);
    return { index, shares[best], shares[best] - second };
}

void setMusicKey (BackingTrackAnalysis& analysis, const MusicKeyEstimate& estimate)
{
    if (! estimate.valid())
        return;

    analysis.key = musicKeyTonic (estimate.index);
    analysis.scale = musicKeyScale (estimate.index);
    analysis.keyConfidence = estimate.probability;
    analysis.keyCandidate = false;
}

void musicKeyConsensus (BackingTrackAnalysis& analysis, const std::vector<MusicKeyEstimate>& estimates)
{
    if (estimates.size() < 2)
        return;

    const auto sharedGroup = group (estimates.front());
    for (const auto& estimate : estimates)
        if (! estimate.valid() || group (estimate) != sharedGroup || ! decisive (estimate, 0.8, 0.35))
            return;

    // The earliest of the most probable gives the key; the least probable its confidence.
    const auto strongest = std::max_element (estimates.begin(), estimates.end(),
                                             [] (const auto& a, const auto& b) { return a.probability < b.probability; });
    const auto confidence = std::min_element (estimates.begin(), estimates.end(),
                                              [] (const auto& a, const auto& b) { return a.probability < b.probability; })
                                ->probability;

    if (confidence < 0.35 || confidence > 1.0)
        return;

    analysis.key = musicKeyTonic (strongest->index);
    analysis.scale = musicKeyScale (strongest->index);
    analysis.keyConfidence = confidence;
    analysis.keyCandidate = false;
}

void musicKeyWithContext (BackingTrackAnalysis& analysis, const std::vector<MusicKeyEstimate>& estimates,
                          const MusicKeyEstimate& context)
{
    if (analysis.reliableKey() || estimates.size() != 3 || ! context.valid())
        return;

    int agreeing = 0;
    bool allSupport = true;

    for (const auto& estimate : estimates)
    {
        if (! estimate.valid())
            return;

        const auto inGroup = group (estimate) == group (context);

        if (inGroup && decisive (estimate, 0.6, 0.25))
            ++agreeing;
        else if (! inGroup && decisive (estimate, 0.8, 0.35))
            return; // a decisive window for another key signature

        allSupport = allSupport && inGroup && decisive (estimate, 0.25, 0.1);
    }

    if (decisive (context, 0.8, 0.35) && agreeing >= 2)
    {
        setMusicKey (analysis, context);
    }
    else if (decisive (context, 0.25, 0.1) && allSupport)
    {
        setMusicKey (analysis, context);
        analysis.keyCandidate = true;
    }
}
} // namespace teqo
