#include "standalone/analysis/SignalAnalysisModels.h"

#include "standalone/analysis/AnalysisModelFiles.h"
#include "standalone/analysis/MusicKeyDecision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string_view>

namespace teqo
{
namespace
{
namespace files = analysisModels;

constexpr int frames = 1500;
constexpr int bands = 128;
constexpr int reportDelay = 6;          // frames between a beat and where it is reported
constexpr double framesPerMinute = 3000.0;
constexpr int shortestLag = 12;         // 250 bpm, just past the fastest tempo
constexpr int longestLag = 76;          // 39.5 bpm, just past the slowest
constexpr double preferredBpm = 120.0;
constexpr double preferenceOctaves = 0.7;
constexpr double tightness = 400.0;     // cost of a beat interval that strays from the period
constexpr double standOut = 1.5;        // contrast, in deviations of the onset curve, of a beat worth 0.5
constexpr double weakBeat = 0.25;       // share of the beats' mean strength below which a beat counts less
constexpr float quietLogit = -6.0f;
constexpr float loudestLogit = 8.0f;
constexpr double keyLogitScale = 20.0;

// The classic probe-tone ratings of how well each pitch class fits a major or minor key, tonic first.
constexpr std::array<double, 12> majorProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr std::array<double, 12> minorProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

// Onset strength in deviations from its mean: the rise of every band summed, one value a frame
// up to the last frame that holds anything.
std::vector<double> onsetStrength (const std::vector<float>& mel)
{
    int used = frames;
    while (used > 0)
    {
        const auto* row = mel.data() + (std::size_t) (used - 1) * bands;
        if (std::any_of (row, row + bands, [] (float value) { return value != 0.0f; }))
            break;
        --used;
    }

    std::vector<double> onset ((std::size_t) used, 0.0);
    for (int t = 1; t < used; ++t)
    {
        const auto* row = mel.data() + (std::size_t) t * bands;
        double rise = 0.0;
        for (int band = 0; band < bands; ++band)
            rise += std::max (0.0, (double) row[band] - (double) row[band - bands]);
        onset[(std::size_t) t] = rise;
    }

    if (used < 2)
        return {};

    const auto mean = std::accumulate (onset.begin() + 1, onset.end(), 0.0) / (used - 1);
    double variance = 0.0;
    for (int t = 1; t < used; ++t)
        variance += (onset[(std::size_t) t] - mean) * (onset[(std::size_t) t] - mean);
    const auto deviation = std::sqrt (variance / (used - 1));

    if (! (deviation > 1.0e-9))
        return {};

    for (auto& value : onset)
        value = (value - mean) / deviation;
    onset[0] = 0.0;
    return onset;
}

// The beat period in frames: the autocorrelation peak of the lightly smoothed onset curve,
// weighted towards tempos near 120 bpm, refined between lags. A period also earns half the
// correlation at twice its length (never more than its own), so that a pattern that repeats
// every two beats (kick and snare) still counts its beats rather than its bars.
double beatPeriod (const std::vector<double>& onset)
{
    const auto count = (int) onset.size();
    std::vector<double> smooth (onset.size(), 0.0);
    for (int t = 1; t + 1 < count; ++t)
        smooth[(std::size_t) t] = 0.25 * onset[(std::size_t) t - 1] + 0.5 * onset[(std::size_t) t] + 0.25 * onset[(std::size_t) t + 1];

    std::array<double, 2 * longestLag + 2> correlation {};
    for (int lag = shortestLag - 1; lag < (int) correlation.size() && lag < count; ++lag)
    {
        double sum = 0.0;
        for (int t = 0; t + lag < count; ++t)
            sum += smooth[(std::size_t) t] * smooth[(std::size_t) (t + lag)];
        correlation[(std::size_t) lag] = sum / (count - lag);
    }

    int best = 0;
    double bestScore = 0.0;
    for (int lag = shortestLag; lag <= longestLag && lag < count; ++lag)
    {
        const auto octaves = std::log2 (framesPerMinute / lag / preferredBpm) / preferenceOctaves;
        const auto twice = std::min (std::max (0.0, correlation[(std::size_t) lag]),
                                     0.5 * correlation[(std::size_t) (2 * lag)]
                                         + 0.25 * (correlation[(std::size_t) (2 * lag - 1)] + correlation[(std::size_t) (2 * lag + 1)]));
        const auto score = (correlation[(std::size_t) lag] + twice) * std::exp (-0.5 * octaves * octaves);
        if (score > bestScore)
        {
            best = lag;
            bestScore = score;
        }
    }

    if (best == 0)
        return 0.0;

    const auto before = correlation[(std::size_t) best - 1];
    const auto at = correlation[(std::size_t) best];
    const auto after = correlation[(std::size_t) best + 1];
    const auto curve = before - 2.0 * at + after;
    const auto offset = curve < 0.0 ? std::clamp (0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
    return best + offset;
}

// Beats as frames: the path through the onset curve that collects the most onset strength
// while keeping its intervals close to the period.
std::vector<int> trackBeats (const std::vector<double>& onset, double period)
{
    const auto count = (int) onset.size();
    const auto nearest = std::max (1, (int) std::lround (period / 2.0));
    const auto farthest = std::max (nearest, (int) std::lround (period * 2.0));
    std::vector<double> score (onset.size());
    std::vector<int> previous (onset.size(), -1);

    for (int t = 0; t < count; ++t)
    {
        auto best = 0.0;
        auto bestFrom = -1;

        for (int from = std::max (0, t - farthest); from <= t - nearest; ++from)
        {
            const auto stray = std::log ((t - from) / period);
            const auto candidate = score[(std::size_t) from] - tightness * stray * stray;
            if (bestFrom < 0 || candidate > best)
            {
                best = candidate;
                bestFrom = from;
            }
        }

        score[(std::size_t) t] = onset[(std::size_t) t] + (bestFrom >= 0 ? std::max (0.0, best) : 0.0);
        previous[(std::size_t) t] = bestFrom >= 0 && best > 0.0 ? bestFrom : -1;
    }

    // The path ends at the best score within the last period.
    auto last = count - 1;
    for (int t = std::max (0, count - (int) std::lround (period)); t < count; ++t)
        if (score[(std::size_t) t] > score[(std::size_t) last])
            last = t;

    std::vector<int> beats;
    for (auto t = last; t >= 0; t = previous[(std::size_t) t])
        beats.push_back (t);
    std::reverse (beats.begin(), beats.end());
    return beats;
}

double correlation (const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int tonic)
{
    const auto chromaMean = std::accumulate (chroma.begin(), chroma.end(), 0.0) / 12.0;
    const auto profileMean = std::accumulate (profile.begin(), profile.end(), 0.0) / 12.0;
    double product = 0.0, chromaSquares = 0.0, profileSquares = 0.0;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        const auto c = chroma[(std::size_t) pitchClass] - chromaMean;
        const auto p = profile[(std::size_t) ((pitchClass - tonic + 12) % 12)] - profileMean;
        product += c * p;
        chromaSquares += c * c;
        profileSquares += p * p;
    }

    const auto scale = std::sqrt (chromaSquares * profileSquares);
    return scale > 1.0e-12 ? product / scale : 0.0;
}

bool shapeIs (const std::vector<int>& shape, std::initializer_list<int> expected)
{
    return shape.size() == expected.size() && std::equal (shape.begin(), shape.end(), expected.begin());
}

class TempoSignalModel final : public MusicAnalysisModel
{
public:
    std::vector<float> predict (const juce::String& inputName, const std::vector<int>& shape,
                                const std::vector<float>& data, const juce::String& outputName) override
    {
        if (inputName != "mel" || outputName != "beats" || ! shapeIs (shape, { 1, frames, bands })
            || data.size() != (std::size_t) frames * bands)
            return {};
        return signalBeatLogits (data);
    }
};

class KeySignalModel final : public MusicAnalysisModel
{
public:
    std::vector<float> predict (const juce::String& inputName, const std::vector<int>& shape,
                                const std::vector<float>& data, const juce::String& outputName) override
    {
        if (inputName != "cqt" || outputName != "keys" || shape.size() != 4 || ! shapeIs ({ shape[0], shape[1], shape[2] }, { 1, 1, files::cqtBins })
            || shape[3] < 1 || data.size() != (std::size_t) files::cqtBins * (std::size_t) shape[3])
            return {};
        return signalKeyLogits (data, shape[3]);
    }
};
} // namespace

std::vector<float> signalBeatLogits (const std::vector<float>& mel)
{
    std::vector<float> logits ((std::size_t) frames, quietLogit);
    if (mel.size() != (std::size_t) frames * bands)
        return logits;

    const auto onset = onsetStrength (mel);
    const auto period = onset.empty() ? 0.0 : beatPeriod (onset);
    if (period <= 0.0)
        return logits;

    // A beat's strength is the rise around it (a hit that falls between two frames splits its
    // rise over both). What makes beats stand out is how far their mean strength rises above
    // that of any frame: each beat's logit is that contrast, lowered only for a beat that has
    // less than a quarter of the beats' mean strength, so that the weaker beats of a pattern (a
    // kick between snares) stay in while a beat placed in silence drops out.
    const auto beats = trackBeats (onset, period);
    const auto last = (int) onset.size() - 1;
    const auto strengthAt = [&onset, last] (int frame)
    {
        double strength = 0.0;
        for (auto near = std::max (0, frame - 1); near <= std::min (last, frame + 1); ++near)
            strength += std::max (0.0, onset[(std::size_t) near]);
        return strength;
    };

    double background = 0.0;
    for (int frame = 0; frame <= last; ++frame)
        background += strengthAt (frame);
    background /= (double) (last + 1);

    double beatMean = 0.0;
    for (const auto beat : beats)
        beatMean += strengthAt (beat);
    beatMean /= (double) beats.size();

    const auto contrast = beatMean - background;
    if (! (beatMean > 0.0))
        return logits;

    for (const auto beat : beats)
        if (const auto reported = beat + reportDelay; reported < frames)
        {
            const auto share = std::min (1.0, strengthAt (beat) / beatMean / weakBeat);
            logits[(std::size_t) reported] = std::clamp ((float) (2.0 * (contrast * share - standOut)), quietLogit, loudestLogit);
        }

    return logits;
}

std::vector<float> signalKeyLogits (const std::vector<float>& cqt, int frameCount)
{
    std::array<double, 12> chroma {};
    if (frameCount < 1 || cqt.size() != (std::size_t) files::cqtBins * (std::size_t) frameCount)
        return std::vector<float> (24, 0.0f);

    for (int bin = 0; bin < files::cqtBins; ++bin)
    {
        const auto* values = cqt.data() + (std::size_t) bin * (std::size_t) frameCount;
        chroma[(std::size_t) ((files::cqtLowestNote + bin) % 12)] += std::accumulate (values, values + frameCount, 0.0);
    }

    std::vector<float> logits (24);
    for (int index = 0; index < 24; ++index)
    {
        const auto& profile = std::string_view (musicKeyScale (index)) == "maj" ? majorProfile : minorProfile;
        logits[(std::size_t) index] = (float) (keyLogitScale * correlation (chroma, profile, musicKeyTonic (index)));
    }
    return logits;
}

std::unique_ptr<MusicAnalysisModel> loadSignalAnalysisModel (const juce::File& compiledModel)
{
    // A description is a few lines; anything larger is not one of ours.
    if (! compiledModel.existsAsFile() || compiledModel.getSize() > 4096)
        return nullptr;

    const auto description = compiledModel.loadFileAsString();
    if (description == files::tempoModelDescription)
        return std::make_unique<TempoSignalModel>();
    if (description == files::keyModelDescription)
        return std::make_unique<KeySignalModel>();
    return nullptr;
}
} // namespace teqo
