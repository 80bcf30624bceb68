#include "processor/playback/StandaloneMicrophoneMonitor.h"

#include <cmath>

namespace teqo
{
namespace
{
constexpr int minimumBufferSamples = 65536;
constexpr float loudestInput = 8.0f;
} // namespace

void StandaloneMicrophoneMonitor::prepare (double sampleRate, int samplesPerBlock, VocalLaneSettings lane)
{
    const auto samples = juce::jmax (samplesPerBlock, minimumBufferSamples);

    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != samples)
        buffer.setSize (2, samples);

    fade.reset ((int) std::floor (0.005 * juce::jmax (sampleRate, 1.0)));
    fade.setCurrentAndTargetValue (0.0f);
    effects.prepare (sampleRate, lane);
    tuning = std::make_unique<StandaloneMonitorTuning> (sampleRate);
    sampleCount = 0;
    active = false;
}

void StandaloneMicrophoneMonitor::reset (const VocalLaneSettings& lane) noexcept
{
    effects.reset (lane);

    if (tuning != nullptr)
        tuning->reset();

    fade.setCurrentAndTargetValue (0.0f);
}

void StandaloneMicrophoneMonitor::process (const juce::AudioBuffer<float>& input, const Block& block) noexcept
{
    if (block.generation != seenGeneration)
    {
        sampleCount = 0;

        if (active)
            reset (block.lane);

        active = false;
        seenGeneration = block.generation;
    }

    sampleCount = 0;

    if (! block.shouldRun || buffer.getNumSamples() == 0)
    {
        // Switching off produces nothing from the next block on: there is no fade-out.
        if (active)
            reset (block.lane);

        active = false;
        return;
    }

    if (! active)
    {
        reset (block.lane);
        active = true;
    }

    fade.setTargetValue (1.0f);

    const auto n = juce::jmin (input.getNumSamples(), buffer.getNumSamples());
    sampleCount = n;
    auto* left = buffer.getWritePointer (0);
    const auto* microphone = input.getNumChannels() > 0 ? input.getReadPointer (0) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        const auto x = microphone == nullptr || ! std::isfinite (microphone[i]) ? 0.0f
                                                                                : juce::jlimit (-loudestInput, loudestInput, microphone[i]);
        left[i] = x * fade.getNextValue();
    }

    if (n > 0 && tuning != nullptr)
        tuning->process (left, n, block.tuningAmount, block.tuningKey, block.tuningScale);

    buffer.copyFrom (1, 0, buffer, 0, 0, n);

    juce::AudioBuffer<float> produced (buffer.getArrayOfWritePointers(), 2, n);
    effects.process (produced, block.lane, n);
}

void StandaloneMicrophoneMonitor::mixInto (juce::AudioBuffer<float>& output) const noexcept
{
    const auto m = juce::jmin (sampleCount, output.getNumSamples());

    if (m <= 0 || output.getNumChannels() == 0 || buffer.hasBeenCleared())
        return;

    for (int c = 0; c < output.getNumChannels(); ++c)
        output.addFrom (c, 0, buffer, c % 2, 0, m);
}
} // namespace teqo
