#include "cloud/AudioResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace teqo
{
int resampledLengthRoundedUp (int sourceFrames, double sourceRate, double targetRate) noexcept
{
    jassert (sourceRate > 0.0 && targetRate > 0.0);

    if (sourceFrames <= 0)
        return 0;

    const auto exact = std::ceil (static_cast<double> (sourceFrames) * targetRate / sourceRate);
    return static_cast<int> (juce::jlimit (1.0, static_cast<double> (std::numeric_limits<int>::max()), exact));
}

bool resampleChannel (const float* source, int sourceFrames, double sourceRate, double targetRate,
                      float* output, int outputFrames)
{
    jassert (source != nullptr && output != nullptr && sourceFrames >= 0 && outputFrames >= 0);

    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    const std::unique_ptr<soxr, decltype (&soxr_delete)> resampler (
        soxr_create (sourceRate, targetRate, 1, &error, &io, &quality, &runtime), &soxr_delete);

    if (error != nullptr || resampler == nullptr)
        return false;

    // Fed in pieces: handed a whole take at once, the filter's work buffers outgrow the
    // caches and the conversion runs several times slower. The output is the same.
    constexpr std::size_t pieceFrames = 65536;
    const auto wanted = static_cast<std::size_t> (outputFrames);
    std::size_t consumed = 0;
    std::size_t produced = 0;

    while (consumed < static_cast<std::size_t> (sourceFrames) && produced < wanted)
    {
        const auto offered = std::min (pieceFrames, static_cast<std::size_t> (sourceFrames) - consumed);
        std::size_t used = 0;
        std::size_t made = 0;
        error = soxr_process (resampler.get(), source + consumed, offered, &used, output + produced, wanted - produced, &made);

        if (error != nullptr)
            return false;

        consumed += used;
        produced += made;

        if (used == 0 && made == 0)
            break;
    }

    // The end of the input: flushes the filter (its delay is already dropped).
    while (produced < wanted)
    {
        std::size_t made = 0;
        error = soxr_process (resampler.get(), nullptr, 0, nullptr, output + produced, wanted - produced, &made);

        if (error != nullptr)
            return false;

        if (made == 0)
            break;

        produced += made;
    }

    std::fill (output + produced, output + wanted, 0.0f);
    return true;
}

juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate,
                                         double targetRate, int outputFrames)
{
    juce::AudioBuffer<float> converted (source.getNumChannels(), outputFrames);

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        if (! resampleChannel (source.getReadPointer (channel), source.getNumSamples(), sourceRate, targetRate,
                               converted.getWritePointer (channel), outputFrames))
            return {};

    return converted;
}
} // namespace teqo
