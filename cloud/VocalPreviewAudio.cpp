#include "cloud/VocalPreviewAudio.h"

#include "cloud/AudioResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace teqo
{
namespace
{
constexpr double silenceMeanSquare = 1.0e-7;

// The mean square of the channels' mean over samples [first, first + count), in double.
double monoMeanSquare (const juce::AudioBuffer<float>& source, int first, int count)
{
    const auto channels = source.getNumChannels();
    const auto* const* data = source.getArrayOfReadPointers();
    double sum = 0.0;

    for (int i = first; i < first + count; ++i)
    {
        double mixed = 0.0;

        for (int channel = 0; channel < channels; ++channel)
            mixed += data[channel][i];

        mixed /= channels;
        sum += mixed * mixed;
    }

    return sum / count;
}
} // namespace

juce::AudioBuffer<float> previewRegion (const juce::AudioBuffer<float>& source, int validSamples, double sampleRate,
                                        double longestSeconds, double& startSeconds)
{
    const auto usable = std::max (0, std::min (source.getNumSamples(), validSamples));
    const auto channels = source.getNumChannels();

    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > usable || channels == 0)
        return {};

    const auto window = std::max (1, (int) std::lround (0.02 * sampleRate));
    const auto wanted = std::floor (longestSeconds * sampleRate);
    const auto length = std::isnan (wanted) ? 0 : (int) std::clamp (wanted, 0.0, (double) usable);

    if (length == 0)
        return {};

    std::vector<double> meanSquares;
    meanSquares.reserve ((size_t) (usable / window + 1));

    for (int first = 0; first < usable; first += window)
        meanSquares.push_back (monoMeanSquare (source, first, std::min (window, usable - first)));

    const auto peak = *std::max_element (meanSquares.begin(), meanSquares.end());

    if (peak < silenceMeanSquare)
        return {};

    const auto threshold = std::max (peak / 10.0, silenceMeanSquare);
    const auto onset = std::find_if (meanSquares.begin(), meanSquares.end(), [threshold] (double value) { return value >= threshold; });
    const auto onsetSample = (int) (onset - meanSquares.begin()) * window;
    const auto preRoll = (int) std::lround (0.08 * sampleRate);
    const auto start = std::clamp (onsetSample - preRoll, 0, usable - length);

    // Sized zeroed through setSize: the write pointer is taken afterwards, so the buffer no longer
    // counts as silent.
    juce::AudioBuffer<float> region;
    region.setSize (1, length, false, true);
    auto* out = region.getWritePointer (0);

    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::add (out, source.getReadPointer (channel, start), length);

    juce::FloatVectorOperations::multiply (out, 1.0f / (float) channels, length);
    startSeconds = start / sampleRate;
    return region;
}

juce::AudioBuffer<float> previewResample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate)
{
    if (! std::isfinite (sourceRate) || ! std::isfinite (targetRate) || sourceRate <= 0.0 || targetRate <= 0.0 || source.getNumSamples() == 0 || source.getNumChannels() == 0)
        return {};

    if (sourceRate == targetRate)
        return source;

    return resampleBuffer (source, sourceRate, targetRate,
                           resampledLengthRoundedUp (source.getNumSamples(), sourceRate, targetRate));
}

juce::MemoryBlock previewWav (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock bytes;

    if (audio.getNumChannels() == 0)
        return bytes;

    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                             (unsigned int) audio.getNumChannels(), 16, {}, 0));

    if (writer != nullptr)
        (void) stream.release(); // the writer owns it now

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return {};

    writer.reset(); // completes the header with the final sizes
    return bytes;
}
} // namespace teqo
