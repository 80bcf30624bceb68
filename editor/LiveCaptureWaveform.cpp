#include "editor/LiveCaptureWaveform.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace teqo
{
bool LiveCaptureWaveform::update (const AudioPluginAudioProcessor& processor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto currentGeneration = processor.livePeakGeneration.load();

    if (! started || currentGeneration != generation)
    {
        started = true;
        generation = currentGeneration;
        samplesRead = 0;
        pairs.clear();
        samplesPerPeak = juce::jmax (1, processor.samplesPerPeak);
        rate = processor.livePeakSampleRate > 0.0 ? processor.livePeakSampleRate : 44100.0;
    }

    // The table is replaced only on this thread, when a take is prepared.
    const auto* table = processor.livePeaks.get();
    const auto published = juce::jmin (processor.publishedPeakSamples.load(), processor.livePeakCount * samplesPerPeak);

    if (table == nullptr || published <= samplesRead)
        return false;

    // The last pair read may have grown since: it is read again.
    const auto firstPair = samplesRead / samplesPerPeak;
    const auto pairCount = (published + samplesPerPeak - 1) / samplesPerPeak;
    pairs.resize ((size_t) pairCount * 2);

    for (auto pair = firstPair; pair < pairCount; ++pair)
    {
        pairs[(size_t) pair * 2] = table[(size_t) pair * 2].load (std::memory_order_relaxed);
        pairs[(size_t) pair * 2 + 1] = table[(size_t) pair * 2 + 1].load (std::memory_order_relaxed);
    }

    samplesRead = published;
    return true;
}

double LiveCaptureWaveform::coveredSeconds() const noexcept
{
    return (double) samplesRead / rate;
}

void LiveCaptureWaveform::draw (juce::Graphics& g, juce::Rectangle<float> area, double seconds, juce::Colour colour) const
{
    const auto pairCount = (int) (pairs.size() / 2);

    if (pairCount == 0 || area.isEmpty() || seconds <= 0.0)
        return;

    g.setColour (colour);
    const auto middle = area.getCentreY();
    const auto half = area.getHeight() * 0.5f;
    const auto pixelsPerPair = (float) (area.getWidth() * (double) samplesPerPeak / rate / seconds);
    const auto columns = juce::jmin ((int) std::ceil (area.getWidth()), (int) std::ceil ((float) pairCount * pixelsPerPair));

    // One column per pixel, each showing the largest peaks of the pairs under it.
    for (int column = 0; column < columns; ++column)
    {
        const auto from = (int) ((float) column / pixelsPerPair);
        const auto to = juce::jlimit (from + 1, pairCount, (int) ((float) (column + 1) / pixelsPerPair));
        auto positive = 0.0f;
        auto negative = 0.0f;

        for (auto pair = from; pair < to && pair < pairCount; ++pair)
        {
            positive = juce::jmax (positive, pairs[(size_t) pair * 2]);
            negative = juce::jmax (negative, pairs[(size_t) pair * 2 + 1]);
        }

        const auto top = middle - juce::jlimit (0.0f, 1.0f, positive) * half;
        const auto bottom = middle + juce::jlimit (0.0f, 1.0f, negative) * half;
        g.fillRect (area.getX() + (float) column, top, 1.0f, juce::jmax (1.0f, bottom - top));
    }
}

bool recordingOverLimit (double recordedSeconds, int limitSeconds) noexcept
{
    return limitSeconds > 0 && recordedSeconds > (double) limitSeconds;
}
} // namespace teqo
