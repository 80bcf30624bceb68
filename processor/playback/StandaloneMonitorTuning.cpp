#include "processor/playback/StandaloneMonitorTuning.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace teqo
{
namespace
{
constexpr double analysisRate = 8000.0;
constexpr int hopLength = 80;      // decimated samples between two analyses: 10 ms
constexpr int lagCount = 133;      // lags 1 ... 133 of the difference function
constexpr int differenceTerms = 379;
constexpr int shortestLag = 8;
constexpr int longestLag = 132;
constexpr double voicedThreshold = 0.12;
constexpr double lowestPitch = 60.0, highestPitch = 1000.0;
constexpr double largestCorrection = 1.2; // semitones
constexpr double noteHysteresis = 0.2;    // semitones

constexpr bool majorScale[12] { true, false, true, false, true, true, false, true, false, true, false, true };
constexpr bool minorScale[12] { true, false, true, true, false, true, false, true, true, false, true, false };

bool inScale (int note, int key, int scale) noexcept
{
    if (scale == 0)
        return true;

    const auto pitchClass = ((note - key) % 12 + 12) % 12;
    return scale == 1 ? majorScale[pitchClass] : minorScale[pitchClass];
}

// The allowed note nearest to midi, among the whole notes two either side; ties go down.
double candidateNote (double midi, int key, int scale) noexcept
{
    auto best = -1.0;

    for (auto note = (int) std::floor (midi) - 2; note <= (int) std::ceil (midi) + 2; ++note)
        if (inScale (note, key, scale) && (best < 0.0 || std::abs (midi - note) < std::abs (midi - best)))
            best = note;

    return best;
}
} // namespace

double StandaloneMonitorTuning::tuningRate (double deviceRate) noexcept
{
    return std::isfinite (deviceRate) && deviceRate >= 8000.0 && deviceRate <= 384000.0 ? deviceRate : 48000.0;
}

StandaloneMonitorTuning::StandaloneMonitorTuning (double deviceRate)
    : rate (tuningRate (deviceRate)),
      dryDelay ((int) std::ceil (0.01 * rate)),
      wetMixCoefficient ((float) (1.0 - std::exp (-1.0 / (0.01 * rate)))),
      enableStep ((float) (1.0 / (0.005 * rate))),
      history ((size_t) std::ceil (0.12 * rate), 0.0f),
      grainPeriod (rate / 200.0)
{
}

void StandaloneMonitorTuning::reset() noexcept
{
    ring.fill (0.0f);
    std::fill (history.begin(), history.end(), 0.0f);
    decimationPhase = decimationSum = 0.0;
    decimationCount = 0;
    correction = 0.0;
    heldNote = -1.0;
    wetMix = enable = 0.0f;
    filled = writeIndex = hopCounter = 0;
    writeCount = 0;
    cachedKey = cachedScale = -1;
    voiced = false;
    numGrains = 0;
    grainPeriod = rate / 200.0;
    grainOrigin = 0.0;
    hasNextGrainTime = false;
    engineRunning = false;
    enableInitialised = false;
}

void StandaloneMonitorTuning::process (float* samples, int numSamples, float strengthIn, int keyIn, int scaleIn) noexcept
{
    const auto strength = std::isfinite (strengthIn) ? (double) juce::jlimit (0.0f, 1.0f, strengthIn) : 0.0;
    const auto key = juce::jlimit (0, 11, keyIn);
    const auto scale = juce::jlimit (0, 2, scaleIn);

    if (key != cachedKey || scale != cachedScale)
    {
        heldNote = -1.0;
        cachedKey = key;
        cachedScale = scale;
    }

    enableTarget = strength > 0.0 ? 1.0f : 0.0f;

    if (! enableInitialised)
    {
        enable = enableTarget;
        enableInitialised = true;
    }

    const auto responseTime = 0.008 + 0.12 * (1.0 - strength);

    for (int i = 0; i < numSamples; ++i)
        samples[i] = tuneSample (samples[i], strength, key, scale, responseTime);
}

float StandaloneMonitorTuning::tuneSample (float input, double strength, int key, int scale, double responseTime) noexcept
{
    const auto v = std::isfinite (input) && input >= -8.0f && input <= 8.0f ? input : 0.0f;
    const auto historySize = (std::int64_t) history.size();
    history[(size_t) (writeCount % historySize)] = v;

    decimationCount += 1;
    decimationSum += v;
    decimationPhase += analysisRate;

    if (decimationPhase >= rate)
    {
        decimationPhase -= rate;
        ring[(size_t) writeIndex] = (float) (decimationSum / decimationCount);
        writeIndex = (writeIndex + 1) % ringSize;
        filled = juce::jmin (filled + 1, ringSize);
        decimationSum = 0.0;
        decimationCount = 0;

        if (++hopCounter == hopLength)
        {
            hopCounter = 0;
            analyse (strength, key, scale, responseTime);
        }
    }

    const auto dry = (double) historyAt (writeCount - dryDelay);
    const auto mixTarget = strength > 0.0 && voiced ? 1.0f : 0.0f;
    wetMix += (mixTarget - wetMix) * wetMixCoefficient;

    auto processed = dry;

    if (! voiced && wetMix < 1.0e-6f)
    {
        numGrains = 0;
        engineRunning = false;
        hasNextGrainTime = false;
    }
    else if (! (voiced && ! engineRunning))
    {
        const auto grainOutput = renderGrains (dry);
        processed = std::isfinite (grainOutput) ? dry + wetMix * (grainOutput - dry) : dry;
    }

    enable += juce::jlimit (-enableStep, enableStep, enableTarget - enable);

    const auto output = enable <= 0.0f ? v
                      : enable >= 1.0f ? (float) processed
                                       : v + enable * ((float) processed - v);
    ++writeCount;
    return output;
}

// A history sample by its position; nothing before the first sample, after the current one
// or older than the history holds.
float StandaloneMonitorTuning::historyAt (std::int64_t position) const noexcept
{
    const auto historySize = (std::int64_t) history.size();

    if (position < 0 || position > writeCount || writeCount - position >= historySize)
        return 0.0f;

    return history[(size_t) (position % historySize)];
}

void StandaloneMonitorTuning::analyse (double strength, int key, int scale, double responseTime) noexcept
{
    if (filled < ringSize)
        return markUnvoiced();

    auto& y = analysisFrame;
    auto mean = 0.0;

    for (int j = 0; j < ringSize; ++j)
    {
        y[(size_t) j] = ring[(size_t) ((writeIndex + j) % ringSize)];
        mean += y[(size_t) j];
    }

    mean /= ringSize;
    auto variance = 0.0;

    for (const auto value : y)
        variance += (value - mean) * (value - mean);

    if (variance / ringSize <= 1.0e-7 || strength <= 0.0)
        return markUnvoiced();

    // Cumulative-mean-normalised difference function.
    auto& d = normalisedDifference;
    d[0] = 1.0;
    auto runningSum = 0.0;

    for (int lag = 1; lag <= lagCount; ++lag)
    {
        auto difference = 0.0;

        for (int j = 0; j < differenceTerms; ++j)
        {
            const auto delta = y[(size_t) j] - y[(size_t) (j + lag)];
            difference += delta * delta;
        }

        runningSum += difference;
        d[(size_t) lag] = runningSum > 0.0 ? lag * difference / runningSum : 1.0;
    }

    auto lag = shortestLag;

    while (lag <= longestLag && d[(size_t) lag] >= voicedThreshold)
        ++lag;

    if (lag > longestLag)
        return markUnvoiced();

    while (lag < longestLag && d[(size_t) lag + 1] < d[(size_t) lag])
        ++lag;

    const auto a = d[(size_t) lag - 1], b = d[(size_t) lag], c = d[(size_t) lag + 1];
    const auto den = a - 2.0 * b + c;
    const auto shift = std::abs (den) > 1.0e-12 ? juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / den) : 0.0;
    const auto frequency = analysisRate / (lag + shift);

    if (frequency < lowestPitch || frequency > highestPitch)
        return markUnvoiced();

    voiced = true;
    const auto period = rate / frequency;
    const auto mark = pitchMark (period);

    if (engineRunning)
    {
        const auto k = std::round ((mark - grainOrigin) / grainPeriod);
        const auto expected = grainOrigin + k * grainPeriod;
        grainOrigin = expected + juce::jlimit (-0.1 * period, 0.1 * period, mark - expected);
    }
    else
    {
        grainOrigin = mark;
    }

    grainPeriod = period;
    engineRunning = true;

    const auto midi = 12.0 * std::log2 (frequency / 440.0) + 69.0;
    const auto candidate = candidateNote (midi, key, scale);

    if (heldNote < 0.0 || std::abs (midi - heldNote) > std::abs (midi - candidate) + noteHysteresis)
        heldNote = candidate;

    const auto target = juce::jlimit (-largestCorrection, largestCorrection, heldNote - midi) * strength;
    correction += (1.0 - std::exp (-0.01 / responseTime)) * (target - correction);
}

void StandaloneMonitorTuning::markUnvoiced() noexcept
{
    voiced = false;
    heldNote = -1.0;
    correction += (1.0 - std::exp (-2.0 / 3.0)) * (0.0 - correction);
}

// The position of the largest sample over the last period: the current sample wins ties,
// among the earlier ones the oldest.
double StandaloneMonitorTuning::pitchMark (double period) const noexcept
{
    const auto current = writeCount;
    auto bestPosition = current - (std::int64_t) std::ceil (period);
    auto bestValue = historyAt (bestPosition);

    for (auto position = bestPosition + 1; position < current; ++position)
    {
        if (const auto value = historyAt (position); value > bestValue)
        {
            bestValue = value;
            bestPosition = position;
        }
    }

    return (double) (historyAt (current) >= bestValue ? current : bestPosition);
}

double StandaloneMonitorTuning::renderGrains (double dry) noexcept
{
    const auto x = (double) writeCount;
    const auto delay = (double) dryDelay;
    const auto period = grainPeriod;

    if (! hasNextGrainTime)
    {
        nextGrainTime = grainOrigin + delay + std::floor ((x - grainOrigin - delay) / period) * period - period;
        hasNextGrainTime = true;
    }

    auto kept = 0;

    for (int g = 0; g < numGrains; ++g)
        if (grains[(size_t) g].centre + grains[(size_t) g].halfLength > x)
            grains[(size_t) kept++] = grains[(size_t) g];

    numGrains = kept;
    const auto ratio = std::pow (2.0, correction / 12.0);

    while (nextGrainTime - period <= x)
    {
        if (nextGrainTime + period > x && numGrains < maxGrains)
            grains[(size_t) numGrains++] = { nextGrainTime,
                                             grainOrigin + std::round ((nextGrainTime - delay - grainOrigin) / period) * period,
                                             period };

        nextGrainTime += period / ratio;
    }

    auto sum = 0.0, weight = 0.0;

    for (int g = 0; g < numGrains; ++g)
    {
        const auto& grain = grains[(size_t) g];
        const auto offset = x - grain.centre;

        if (std::abs (offset) >= grain.halfLength)
            continue;

        const auto w = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * offset / grain.halfLength);
        const auto readPosition = grain.source + offset;
        const auto whole = std::floor (readPosition);
        const auto t = readPosition - whole;
        const auto i = (std::int64_t) whole;
        const double before = historyAt (i - 1), s0 = historyAt (i), s1 = historyAt (i + 1), s2 = historyAt (i + 2);
        const auto value = s0 + 0.5 * t * (s1 - before + t * (2.0 * before - 5.0 * s0 + 4.0 * s1 - s2 + t * (3.0 * (s0 - s1) + s2 - before)));
        sum += value * w;
        weight += w;
    }

    return weight > 1.0e-8 ? sum / weight : dry;
}
} // namespace teqo
