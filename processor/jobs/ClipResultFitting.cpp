#include "processor/jobs/ClipResultFitting.h"

#include "cloud/AudioResampler.h"
#include "cloud/JobMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace teqo
{
namespace
{
constexpr double peakCeiling = 0.95;
constexpr double maximumOutputBytes = 268435456.0;

double finiteOrZero (float sample) noexcept
{
    return std::isfinite (sample) ? (double) sample : 0.0;
}

// The level of the clip's own audio over its first `length` samples.
double sourceLevel (const juce::AudioBuffer<float>& source, int length, int outputChannels, bool midReference)
{
    double energy = 0.0;

    if (outputChannels == 1 && midReference && source.getNumChannels() == 2)
    {
        const auto* left = source.getReadPointer (0);
        const auto* right = source.getReadPointer (1);

        for (int i = 0; i < length; ++i)
        {
            const auto mid = (finiteOrZero (left[i]) + finiteOrZero (right[i])) / 1.4142135623730951;
            energy += mid * mid;
        }

        return std::sqrt (energy / length);
    }

    const auto channels = std::min (std::max (outputChannels, 1), source.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* samples = source.getReadPointer (channel);

        for (int i = 0; i < length; ++i)
            energy += finiteOrZero (samples[i]) * finiteOrZero (samples[i]);
    }

    return std::sqrt (energy / ((double) channels * length));
}
} // namespace

juce::AudioBuffer<float> prepareClipResult (const juce::AudioBuffer<float>& result, double resultRate, double targetRate,
                                            const juce::AudioBuffer<float>& source, int sourceLength, int outputChannels,
                                            bool midReference)
{
    if (result.getNumChannels() < 1 || result.getNumSamples() < 1 || ! teqo::isUsableSampleRate (resultRate) || ! teqo::isUsableSampleRate (targetRate))
        return {};

    const auto channels = std::min (result.getNumChannels(), 2);
    const auto length = std::ceil ((double) result.getNumSamples() * targetRate / resultRate);

    if (! std::isfinite (length) || length < 1.0 || length > 2147483647.0 || length > maximumOutputBytes / (4.0 * channels))
        return {};

    const auto samples = (int) length;
    juce::AudioBuffer<float> output (channels, samples);

    if (resultRate == targetRate)
    {
        for (int channel = 0; channel < channels; ++channel)
            output.copyFrom (channel, 0, result, channel, 0, samples);

        if (result.hasBeenCleared())
            output.clear();
    }
    else
    {
        for (int channel = 0; channel < channels; ++channel)
            if (! resampleChannel (result.getReadPointer (channel), result.getNumSamples(), resultRate, targetRate,
                                   output.getWritePointer (channel), samples))
                return {};
    }

    const auto overlap = std::min ({ std::max (sourceLength, 0), source.getNumSamples(), samples });

    if (overlap == 0 || source.getNumChannels() == 0)
        return output;

    double resultEnergy = 0.0;
    double peak = 0.0;

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samplesOut = output.getWritePointer (channel);

        for (int i = 0; i < samples; ++i)
        {
            if (! std::isfinite (samplesOut[i]))
                samplesOut[i] = 0.0f;

            if (i < overlap)
                resultEnergy += (double) samplesOut[i] * samplesOut[i];

            peak = std::max (peak, (double) std::abs (samplesOut[i]));
        }
    }

    const auto level = sourceLevel (source, overlap, outputChannels, midReference);

    if (level == 0.0)
    {
        output.clear();
        return output;
    }

    const auto resultLevel = std::sqrt (resultEnergy / ((double) channels * overlap));
    const auto gain = resultLevel > 0.0 ? level / resultLevel : 1.0;
    const auto applied = peak > 0.0 ? std::min (peakCeiling / peak, gain) : 1.0;

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samplesOut = output.getWritePointer (channel);

        for (int i = 0; i < samples; ++i)
        {
            const auto scaled = (float) ((double) samplesOut[i] * applied);
            samplesOut[i] = std::isfinite (scaled) ? scaled : 0.0f;
        }
    }

    return output;
}

float initialResultBlend (const juce::var& settings)
{
    auto operations = settings["operations"];

    if (! operations.isArray())
        operations = asyncMetadataFromLegacySelection (settings)["operations"];

    if (auto* list = operations.getArray())
    {
        for (const auto& operation : *list)
        {
            const auto type = operation["type"].toString();

            if (type == "doubles" || type == "choir" || type == "harmony_stack")
                return 0.35f;

            if (type == "harmony" && operation.hasProperty ("interval") && (int) operation["interval"] != 0)
                return 0.35f;
        }
    }

    return 1.0f;
}
} // namespace teqo
