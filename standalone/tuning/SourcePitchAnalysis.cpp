// The pitch track of a source: a YIN-style detector (difference function, cumulative-mean
// normalisation, absolute threshold, parabolic refinement) on a copy reduced to 8000 Hz.
#include "standalone/tuning/SourceTuning.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace teqo
{
namespace
{
constexpr double analysisRate = 8000.0;
constexpr int hop = 80;
constexpr int windowLength = 512;
constexpr int lagCount = 133;     // lags 1 to 133 are computed
constexpr int terms = 379;        // j + 133 stays inside the window
constexpr int shortestLag = 8;    // 1000 Hz
constexpr int longestLag = 132;   // about 60.6 Hz
constexpr double threshold = 0.12;
constexpr double silence = 1.0e-7;

// The first channel as plain averages over 1/8000 s; empty when a sample is not a finite number
// or keepGoing turned false.
std::optional<std::vector<float>> reduce (const juce::AudioBuffer<float>& source, double sampleRate,
                                          const std::function<bool()>& keepGoing)
{
    const auto samples = source.getNumSamples();
    const auto reducedLength = (long long) std::ceil ((double) samples * analysisRate / sampleRate);
    const auto* input = source.getReadPointer (0);
    std::vector<float> reduced ((std::size_t) reducedLength);

    for (long long i = 0; i < reducedLength; ++i)
    {
        if (i % 4096 == 0 && ! keepGoing())
            return std::nullopt;

        const auto from = (long long) std::floor ((double) i * sampleRate / analysisRate);
        const auto to = std::min ((long long) std::floor ((double) (i + 1) * sampleRate / analysisRate), (long long) samples);
        double sum = 0.0;

        for (auto k = from; k < to; ++k)
        {
            if (! std::isfinite (input[k]))
                return std::nullopt;
            sum += input[k];
        }

        reduced[(std::size_t) i] = to > from ? (float) (sum / (double) (to - from)) : 0.0f;
    }

    return reduced;
}

// The pitch of one window in Hz, or 0.
double framePitch (const std::array<double, windowLength>& window)
{
    double sum = 0.0;
    for (const auto value : window)
        sum += value;
    const auto mean = sum * (1.0 / windowLength);

    double spread = 0.0;
    for (const auto value : window)
        spread += (value - mean) * (value - mean);
    if (spread / windowLength <= silence)
        return 0.0;

    std::array<double, lagCount + 1> normalised {};
    normalised[0] = 1.0;
    double running = 0.0;

    for (int lag = 1; lag <= lagCount; ++lag)
    {
        double difference = 0.0;
        for (int j = 0; j < terms; ++j)
        {
            const auto step = window[(std::size_t) j] - window[(std::size_t) (j + lag)];
            difference += step * step;
        }

        running += difference;
        normalised[(std::size_t) lag] = running > 0.0 ? difference * lag / running : 1.0;
    }

    int lag = shortestLag;
    while (lag <= longestLag && normalised[(std::size_t) lag] >= threshold)
        ++lag;
    if (lag > longestLag)
        return 0.0;

    while (lag < longestLag && normalised[(std::size_t) lag + 1] < normalised[(std::size_t) lag])
        ++lag;

    const auto before = normalised[(std::size_t) lag - 1];
    const auto at = normalised[(std::size_t) lag];
    const auto after = normalised[(std::size_t) lag + 1];
    const auto curve = before - 2.0 * at + after;
    const auto offset = std::abs (curve) > 1.0e-12 ? std::clamp ((before - after) * 0.5 / curve, -0.5, 0.5) : 0.0;
    return analysisRate / (lag + offset);
}
} // namespace

std::shared_ptr<const SourceTuning::PitchAnalysis> SourceTuning::analysePitch (const juce::AudioBuffer<float>& source, double sampleRate,
                                                                               const std::function<bool()>& keepGoing,
                                                                               const std::function<void (float)>& progress)
{
    const auto channels = source.getNumChannels();
    if (source.getNumSamples() <= 0 || (channels != 1 && channels != 2)
        || (long long) channels * source.getNumSamples() > SourceTuning::valueLimit || ! keepGoing())
        return nullptr;

    const auto reduced = reduce (source, sampleRate, keepGoing);
    if (! reduced.has_value())
        return nullptr;

    auto analysis = std::make_shared<PitchAnalysis>();
    analysis->source = &source;
    analysis->sampleRate = sampleRate;
    analysis->sampleCount = source.getNumSamples();

    const auto reducedLength = (long long) reduced->size();
    const auto frames = (int) (reducedLength / hop) + 2;
    analysis->pitchHz.assign ((std::size_t) frames, 0.0);
    std::array<double, windowLength> window {};

    for (int f = 0; f < frames; ++f)
    {
        if (progress)
            progress ((float) f / (float) frames);
        if (! keepGoing())
            return nullptr;

        for (int k = 0; k < windowLength; ++k)
        {
            const auto index = (long long) f * hop - windowLength / 2 + k;
            window[(std::size_t) k] = index >= 0 && index < reducedLength ? (double) (*reduced)[(std::size_t) index] : 0.0;
        }

        analysis->pitchHz[(std::size_t) f] = framePitch (window);
    }

    if (progress)
        progress (1.0f);

    return keepGoing() ? analysis : nullptr;
}
} // namespace teqo
