#include "processor/jobs/TightnessRender.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace teqo
{
namespace
{
constexpr float maxTimingMilliseconds = 50.0f;
constexpr double wanderDepthAtFullTiming = 2.7;
constexpr double uint32Max = 4294967295.0;

std::uint32_t xorshift (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// FNV-1a over up to 1024 evenly spread samples, taken as whole 32-bit words.
std::uint32_t seedOf (const float* source, int count) noexcept
{
    const auto spread = juce::jmin (count, 1024);
    std::uint32_t hash = 2166136261u;

    for (int k = 0; k < spread; ++k)
    {
        std::uint32_t word = 0;
        std::memcpy (&word, source + (std::int64_t) k * count / spread, sizeof (word));
        hash = (hash ^ word) * 16777619u;
    }

    return hash == (std::uint32_t) count ? 1u : (hash ^ (std::uint32_t) count) * 16777619u;
}

int segmentLength (std::uint32_t random, double rate)
{
    return juce::jmax (1, (int) std::ceil (((double) random / uint32Max * 1.6 + 1.8) * rate));
}
} // namespace

juce::AudioBuffer<float> renderTightnessAudio (const float* source, int count, double sampleRate, float timing)
{
    if (source == nullptr || count <= 0 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return {};

    const auto t = juce::jlimit (0.0f, maxTimingMilliseconds, timing);

    if (! std::isfinite (timing) || t == 0.0f)
    {
        juce::AudioBuffer<float> copy (1, count);
        copy.copyFrom (0, 0, source, count);
        return copy;
    }

    const auto depth = wanderDepthAtFullTiming * t / maxTimingMilliseconds;
    const auto maxDelay = std::ceil ((depth + t) * sampleRate / 1000.0);

    if (maxDelay > 2147483643.0 - count)
        return {};

    const auto m = (int) maxDelay;
    const auto length = count + m + 4;
    juce::AudioBuffer<float> out (1, length);
    auto* output = out.getWritePointer (0);

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delay (m + 4);
    delay.prepare ({ sampleRate, 1, 1 });
    delay.reset();

    auto state = xorshift (seedOf (source, count));
    double target = (double) state / uint32Max * 2.0 - 1.0;
    double previous = 0.0;
    state = xorshift (state);
    auto segment = segmentLength (state, sampleRate);
    auto position = 0;

    for (int j = 0; j < length; ++j)
    {
        if (position >= segment)
        {
            const auto a = xorshift (state);
            const auto b = xorshift (a);
            state = b;
            previous = target;
            target = (double) a / uint32Max * 2.0 - 1.0;
            segment = segmentLength (b, sampleRate);
            position = 0;
        }

        const auto u = (double) position / segment;
        const auto smooth = u * u * u * (u * (6.0 * u - 15.0) + 10.0);
        const auto wander = previous + (target - previous) * smooth;
        const auto delaySamples = (float) ((wander * depth + t) * sampleRate / 1000.0);

        delay.pushSample (0, j < count ? source[j] : 0.0f);
        delay.setDelay (delaySamples);
        output[j] = delay.popSample (0);
        ++position;
    }

    // Keeps the 16-bit encoding from clipping.
    if (const auto peak = out.getMagnitude (0, 0, length); peak > 1.0f)
        out.applyGain (0.999969482421875f / peak);

    return out;
}
} // namespace teqo
