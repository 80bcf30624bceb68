#include "standalone/analysis/MusicAnalysisFeatures.h"

#include "cloud/AudioResampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace teqo
{
namespace
{
constexpr int melFftOrder = 10;
constexpr int melFftSize = 1 << melFftOrder;
constexpr int lastMelFrameLimit = 1487;
constexpr int cqtHop44100 = 8820;
constexpr std::size_t cqtShortest = 79380;
constexpr std::size_t cqtTooLong = 5309640;

// A window sample: zero outside the signal.
float sampleOrZero (const std::vector<float>& signal, long long index) noexcept
{
    return index >= 0 && index < (long long) signal.size() ? signal[(std::size_t) index] : 0.0f;
}

int fftOrder (int size) noexcept
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}
} // namespace

std::vector<float> MusicAnalysisFeatures::mono (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    jassert (start >= 0 && length >= 0 && start + length <= buffer.getNumSamples());
    std::vector<float> mixed ((std::size_t) std::max (0, length), 0.0f);
    const auto channels = buffer.getNumChannels();

    if (channels == 0 || length <= 0)
        return mixed;

    const auto available = std::clamp (buffer.getNumSamples() - start, 0, length);
    double meanEnergy = 0.0;
    double channelEnergy = 0.0;

    for (int i = 0; i < available; ++i)
    {
        double sum = 0.0;

        for (int channel = 0; channel < channels; ++channel)
        {
            const double value = buffer.getSample (channel, start + i);
            sum += value;
            channelEnergy += value * value;
        }

        const auto mean = sum / channels;
        meanEnergy += mean * mean;
        mixed[(std::size_t) i] = (float) mean;
    }

    // Channels in opposite phase cancel in the mean: the first channel keeps what they carry.
    if (meanEnergy < 0.02 * (channelEnergy / channels))
        for (int i = 0; i < available; ++i)
            mixed[(std::size_t) i] = buffer.getSample (0, start + i);

    return mixed;
}

std::vector<float> MusicAnalysisFeatures::resample (const std::vector<float>& samples, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return samples;

    const auto length = std::max (1LL, std::llround ((double) samples.size() * toRate / fromRate));
    if (length > std::numeric_limits<int>::max() || samples.size() > (std::size_t) std::numeric_limits<int>::max())
        return {};

    std::vector<float> converted ((std::size_t) length, 0.0f);
    if (samples.empty())
        return converted;

    if (! resampleChannel (samples.data(), (int) samples.size(), fromRate, toRate, converted.data(), (int) length))
        return {};

    return converted;
}

int MusicAnalysisFeatures::lastMelFrame (std::size_t length) noexcept
{
    return (int) std::min<std::size_t> (length / (std::size_t) melHop, (std::size_t) lastMelFrameLimit);
}

std::vector<float> MusicAnalysisFeatures::logMel (const std::vector<float>& samples, const std::function<bool()>& keepGoing) const
{
    std::vector<float> spectrogram ((std::size_t) melFrames * melBands, 0.0f);
    const auto last = lastMelFrame (samples.size());
    const auto length = (long long) samples.size();

    juce::dsp::FFT fft (melFftOrder);
    std::vector<float> window ((std::size_t) melFftSize);
    for (int j = 0; j < melFftSize; ++j)
        window[(std::size_t) j] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * j / melFftSize));

    std::vector<float> frame ((std::size_t) melFftSize * 2);

    for (int f = 0; f <= last; ++f)
    {
        if (! keepGoing())
            return {};

        for (int j = 0; j < melFftSize; ++j)
        {
            // Centred on f × 441, mirrored at both ends of the signal.
            auto index = (long long) f * melHop - melFftSize / 2 + j;
            if (index < 0)
                index = -index;
            if (index >= length)
                index = 2 * length - index - 2;
            frame[(std::size_t) j] = sampleOrZero (samples, index) * window[(std::size_t) j];
        }

        std::fill (frame.begin() + melFftSize, frame.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (frame.data(), false);

        auto* row = spectrogram.data() + (std::size_t) f * melBands;
        for (int band = 0; band < melBands; ++band)
        {
            double sum = 0.0;
            for (const auto& term : bandWeights[(std::size_t) band])
                sum += (double) frame[(std::size_t) term.bin] * (double) term.weight;
            row[band] = (float) std::log1p (1000.0 * (sum * 0.03125));
        }
    }

    return spectrogram;
}

std::vector<float> MusicAnalysisFeatures::cqt (const std::vector<float>& samples, int& frames, const std::function<bool()>& keepGoing) const
{
    frames = 0;

    if (samples.size() < cqtShortest || samples.size() >= cqtTooLong)
        return {};

    const auto frameCount = (int) (samples.size() / cqtHop44100) - 1;
    std::vector<float> spectrogram ((std::size_t) cqtBins * (std::size_t) frameCount, 0.0f);

    const auto needs = [this] (int rate)
    {
        return std::any_of (cqtGroups.begin(), cqtGroups.end(), [rate] (const Group& group) { return group.rate <= rate; });
    };
    const auto at22050 = needs (22050) ? resample (samples, 44100.0, 22050.0) : std::vector<float>();
    const auto at11025 = needs (11025) ? resample (at22050, 22050.0, 11025.0) : std::vector<float>();

    for (const auto& group : cqtGroups)
    {
        const auto& signal = group.rate == 44100 ? samples : group.rate == 22050 ? at22050 : at11025;
        const auto size = group.fftSize;
        juce::dsp::FFT fft (fftOrder (size));
        std::vector<float> frame ((std::size_t) size * 2);

        for (int t = 0; t < frameCount; ++t)
        {
            if (! keepGoing())
            {
                frames = 0;
                return {};
            }

            const auto first = (long long) group.hop * t - size / 2;
            for (int j = 0; j < size; ++j)
                frame[(std::size_t) j] = sampleOrZero (signal, first + j);
            std::fill (frame.begin() + size, frame.end(), 0.0f);

            // Interleaved real and imaginary parts of bins 0 to size / 2.
            fft.performRealOnlyForwardTransform (frame.data(), true);

            for (std::size_t b = 0; b < group.bins.size(); ++b)
            {
                std::complex<double> z;
                for (const auto& weight : group.bins[b])
                {
                    const std::complex<double> x (frame[(std::size_t) weight.fftBin * 2], frame[(std::size_t) weight.fftBin * 2 + 1]);
                    z += std::complex<double> (weight.re, weight.im) * x;
                }

                const auto bin = (std::size_t) group.firstBin + b;
                spectrogram[bin * (std::size_t) frameCount + (std::size_t) t] = (float) std::log1p (std::abs (z));
            }
        }
    }

    frames = frameCount;
    return spectrogram;
}
} // namespace teqo
