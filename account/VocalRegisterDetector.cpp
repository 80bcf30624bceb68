#include "account/VocalRegisterDetector.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace teqo
{
namespace
{
constexpr int maxLag = 123;
constexpr int productsPerLag = 389;
constexpr int firstCandidateLag = 12;
constexpr int lastCandidateLag = 122;
constexpr double threshold = 0.15;
constexpr double silentVariance = 0.0000001;

constexpr std::size_t minimumPitches = 25;
constexpr double minimumVoicedShare = 0.2;
constexpr double lowerLimitHz = 155.0;
constexpr double higherLimitHz = 185.0;
constexpr double decisiveConfidence = 0.75;

// The frame's fundamental in Hz, or 0 when it is silent or unvoiced.
double framePitch (const float* frame)
{
    auto sum = 0.0;
    for (int j = 0; j < VocalRegisterDetector::frameLength; ++j)
        sum += frame[j];

    const auto mean = sum / VocalRegisterDetector::frameLength;
    auto spread = 0.0;
    for (int j = 0; j < VocalRegisterDetector::frameLength; ++j)
        spread += (frame[j] - mean) * (frame[j] - mean);

    if (spread / VocalRegisterDetector::frameLength < silentVariance)
        return 0.0;

    std::array<double, maxLag + 1> normalised {};
    auto running = 0.0;

    for (int lag = 1; lag <= maxLag; ++lag)
    {
        auto difference = 0.0;
        for (int j = 0; j < productsPerLag; ++j)
        {
            const auto step = frame[j] - frame[j + lag];
            difference += (double) step * (double) step;
        }

        running += difference;
        normalised[(std::size_t) lag] = running > 0.0 ? difference * lag / running : 1.0;
    }

    auto lag = firstCandidateLag;
    while (lag <= lastCandidateLag && normalised[(std::size_t) lag] >= threshold)
        ++lag;

    if (lag > lastCandidateLag)
        return 0.0;

    while (lag < lastCandidateLag && normalised[(std::size_t) lag + 1] < normalised[(std::size_t) lag])
        ++lag;

    const auto before = normalised[(std::size_t) lag - 1];
    const auto at = normalised[(std::size_t) lag];
    const auto after = normalised[(std::size_t) lag + 1];
    const auto curvature = before - 2.0 * at + after;
    const auto shift = std::abs (curvature) > 1e-12 ? std::clamp ((before - after) * 0.5 / curvature, -0.5, 0.5) : 0.0;

    return VocalRegisterDetector::sampleRate / (lag + shift);
}
} // namespace

void VocalRegisterDetector::add (const float* samples, int count)
{
    add (samples, count, {});
}

void VocalRegisterDetector::add (const float* samples, int count, const std::function<bool()>& stop)
{
    for (int start = 0; start + frameLength <= count; start += hop)
    {
        if (stop != nullptr && stop())
            return;

        ++frames;
        const auto* frame = samples + start;

        if (! std::all_of (frame, frame + frameLength, [] (float sample) { return std::isfinite (sample); }))
            return;

        if (const auto pitch = framePitch (frame); pitch > 0.0)
            pitches.push_back (pitch);
    }
}

VocalRegisterProfile VocalRegisterDetector::profile() const
{
    VocalRegisterProfile result;
    const auto n = pitches.size();
    result.voicedFraction = frames > 0 ? (double) n / (double) frames : 0.0;

    if (n < minimumPitches || (double) n < minimumVoicedShare * (double) frames)
        return result;

    auto sorted = pitches;
    std::sort (sorted.begin(), sorted.end());
    result.medianHz = sorted[n / 2];
    result.lowHz = sorted[n / 20];
    result.highHz = sorted[n - 1 - n / 20];

    const auto lowerCount = std::count_if (sorted.begin(), sorted.end(), [] (double hz) { return hz <= lowerLimitHz; });
    const auto higherCount = std::count_if (sorted.begin(), sorted.end(), [] (double hz) { return hz >= higherLimitHz; });
    result.confidence = (double) std::max (lowerCount, higherCount) / (double) n;

    if (result.confidence >= decisiveConfidence)
    {
        if (result.medianHz <= lowerLimitHz)
            result.vocalRegister = VocalRegisterProfile::lower;
        else if (result.medianHz >= higherLimitHz)
            result.vocalRegister = VocalRegisterProfile::higher;
    }

    return result;
}
} // namespace teqo
