#include "processor/playback/OwnClipPlayback.h"
#include "processor/playback/TimelinePlaybackFrame.h"

namespace teqo
{
static std::int64_t takeSamples (const juce::AudioBuffer<float>& take, std::int64_t takeLength) noexcept
{
    return take.getNumChannels() > 0 ? juce::jmin ((std::int64_t) take.getNumSamples(), takeLength) : 0;
}

static std::int64_t resultSamples (const juce::AudioBuffer<float>& processed) noexcept
{
    return processed.getNumChannels() > 0 ? (std::int64_t) processed.getNumSamples() : 0;
}

std::int64_t ownClipLength (const juce::AudioBuffer<float>& take, std::int64_t takeLength,
                            const juce::AudioBuffer<float>& processed, float effectiveBlend) noexcept
{
    const auto originalLength = takeSamples (take, takeLength);
    const auto processedLength = resultSamples (processed);
    return effectiveBlend <= 0.0f ? originalLength
         : effectiveBlend >= 1.0f ? processedLength
                                  : juce::jmax (originalLength, processedLength);
}

OwnClipProgress playOwnClip (const juce::AudioBuffer<float>& take,
                             std::int64_t takeLength,
                             const juce::AudioBuffer<float>& processed,
                             float effectiveBlend,
                             juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& blendRamp,
                             std::int64_t playhead,
                             juce::AudioBuffer<float>& block) noexcept
{
    const auto originalLength = takeSamples (take, takeLength);
    const auto processedLength = resultSamples (processed);
    const auto length = ownClipLength (take, takeLength, processed, effectiveBlend);

    const auto start = playhead < 0 ? 0 : juce::jmin (playhead, length);
    const auto count = (int) juce::jmin (length - start, (std::int64_t) block.getNumSamples());
    const auto outputs = block.getNumChannels();

    blendRamp.setTargetValue (effectiveBlend);

    if (count > 0 && outputs > 0)
    {
        auto* const* out = block.getArrayOfWritePointers();

        for (int i = 0; i < count; ++i)
        {
            const auto b = blendRamp.getNextValue();
            const auto x = start + i;

            for (int c = 0; c < outputs; ++c)
            {
                const auto o = x < originalLength ? clipSampleFor (take, c, x, outputs) : 0.0f;
                const auto r = x < processedLength ? clipSampleFor (processed, c, x, outputs) : 0.0f;
                out[c][i] = o * (1.0f - b) + r * b;
            }
        }
    }
    else if (count > 0)
    {
        blendRamp.skip (count);
    }

    return { start + juce::jmax (count, 0), juce::jmax (count, 0), start + count >= length };
}
} // namespace teqo
