#include "processor/playback/StandaloneOutputStage.h"

#include <cmath>

namespace teqo
{
double StandaloneOutputStage::releaseCoefficient (double sampleRate) noexcept
{
    const auto rate = std::isnormal (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    return std::exp (-1.0 / (0.08 * rate));
}

double StandaloneOutputStage::targetGain (double peak) noexcept
{
    if (peak <= kneePeak)
        return 1.0;

    if (peak < 1.0)
    {
        // A soft knee, from no reduction at -2 dBFS to 1 dB at full scale, where it meets
        // the hard ceiling.
        const auto over = 20.0 * std::log10 (peak) + 2.0;
        return std::pow (10.0, -(over * over) / 80.0);
    }

    return ceiling / peak;
}

void StandaloneOutputStage::prepare (double sampleRate, float volume) noexcept
{
    release = releaseCoefficient (sampleRate);
    volumeRamp.reset ((int) std::floor (0.02 * juce::jmax (sampleRate, 1.0)));
    reset (volume);
}

void StandaloneOutputStage::reset (float volume) noexcept
{
    volumeRamp.setCurrentAndTargetValue (volume);
    gain = 1.0;
}

void StandaloneOutputStage::process (juce::AudioBuffer<float>& buffer, float volume) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto samples = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int j = 0; j < samples; ++j)
    {
        double peak = 0.0;

        for (int c = 0; c < channels; ++c)
        {
            auto& x = data[c][j];

            if (! std::isfinite (x))
                x = 0.0f;

            peak = juce::jmax (peak, (double) std::abs (x));
        }

        // Instant attack, exponential recovery towards 1.
        gain = juce::jmin (1.0 - (1.0 - gain) * release, targetGain (peak));

        for (int c = 0; c < channels; ++c)
            data[c][j] = (float) (data[c][j] * gain);
    }

    volumeRamp.setTargetValue (volume);

    if (channels == 0)
    {
        volumeRamp.skip (samples);
        return;
    }

    if (! volumeRamp.isSmoothing())
    {
        buffer.applyGain (volumeRamp.getCurrentValue());
        return;
    }

    for (int j = 0; j < samples; ++j)
    {
        const auto g = volumeRamp.getNextValue();

        for (int c = 0; c < channels; ++c)
            data[c][j] *= g;
    }
}
} // namespace teqo
