#include "processor/playback/StandaloneMicrophoneMonitor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using teqo::StandaloneMicrophoneMonitor;

constexpr double microphoneRate = 48000.0;
constexpr int fadeSamples = 240; // 5 ms

StandaloneMicrophoneMonitor::Block running (std::uint64_t generation = 1)
{
    StandaloneMicrophoneMonitor::Block block;
    block.shouldRun = true;
    block.generation = generation;
    return block;
}

juce::AudioBuffer<float> constantInput (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

TEST (StandaloneMicrophoneMonitor, BufferHoldsAtLeast65536Samples)
{
    for (const auto& [blockSize, expected] : { std::pair { 512, 65536 }, std::pair { 100000, 100000 } })
    {
        StandaloneMicrophoneMonitor monitor;
        monitor.prepare (microphoneRate, blockSize, {});
        EXPECT_EQ (monitor.getBuffer().getNumSamples(), expected);
        EXPECT_EQ (monitor.getBuffer().getNumChannels(), 2);
    }
}

// The first input channel, faded in over 5 ms when monitoring starts, on both sides.
TEST (StandaloneMicrophoneMonitor, FadesTheFirstInputChannelInOnBothSides)
{
    StandaloneMicrophoneMonitor monitor;
    monitor.prepare (microphoneRate, 512, {});
    auto input = constantInput (2, 512, 0.5f);
    input.clear (1, 0, 512);
    monitor.process (input, running());

    ASSERT_EQ (monitor.producedSamples(), 512);
    const auto& out = monitor.getBuffer();
    EXPECT_NEAR (out.getSample (0, 0), 0.5f / fadeSamples, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, fadeSamples / 2 - 1), 0.25f, 1.0e-5f);
    EXPECT_FLOAT_EQ (out.getSample (0, fadeSamples - 1), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 300), 0.5f);

    // Running on in the same generation does not fade again.
    monitor.process (input, running());
    EXPECT_FLOAT_EQ (monitor.getBuffer().getSample (0, 0), 0.5f);
}

TEST (StandaloneMicrophoneMonitor, RestartsWithAFreshFadeForANewGenerationAndStopsWithoutFadeOut)
{
    StandaloneMicrophoneMonitor monitor;
    monitor.prepare (microphoneRate, 512, {});
    const auto input = constantInput (1, 512, 0.5f);
    monitor.process (input, running (1));

    auto off = running (1);
    off.shouldRun = false;
    monitor.process (input, off);
    EXPECT_EQ (monitor.producedSamples(), 0);
    EXPECT_FALSE (monitor.isActive());

    auto output = constantInput (2, 512, 0.25f);
    monitor.mixInto (output);
    EXPECT_FLOAT_EQ (output.getSample (0, 0), 0.25f) << "nothing to mix after switching off";

    monitor.process (input, running (1));
    monitor.process (input, running (2));
    EXPECT_NEAR (monitor.getBuffer().getSample (0, 0), 0.5f / fadeSamples, 1.0e-6f) << "switched off and on again";
}

TEST (StandaloneMicrophoneMonitor, InputIsMadeSafeAndTheFadeRunsWithoutInput)
{
    StandaloneMicrophoneMonitor monitor;
    monitor.prepare (microphoneRate, 512, {});

    juce::AudioBuffer<float> noInput (0, 512);
    monitor.process (noInput, running());
    EXPECT_EQ (monitor.producedSamples(), 512);
    EXPECT_EQ (monitor.getBuffer().getMagnitude (0, 0, 512), 0.0f);

    auto input = constantInput (1, 4, 0.5f);
    input.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    input.setSample (0, 2, 20.0f);
    input.setSample (0, 3, -std::numeric_limits<float>::infinity());
    monitor.process (input, running());

    const auto& out = monitor.getBuffer();
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f) << "the fade went on without input";
    EXPECT_EQ (out.getSample (0, 1), 0.0f);
    EXPECT_EQ (out.getSample (0, 2), 8.0f);
    EXPECT_EQ (out.getSample (0, 3), 0.0f);
}

// Tuning delays the voice by 10 ms; the lane's volume applies to the monitor too.
TEST (StandaloneMicrophoneMonitor, RunsTuningAndTheLaneEffects)
{
    StandaloneMicrophoneMonitor monitor;
    monitor.prepare (microphoneRate, 512, {});
    auto block = running();
    block.tuningAmount = 1.0f;
    block.lane.volume = 0.5f;
    const auto input = constantInput (1, 512, 0.5f);

    monitor.process (input, block);
    const auto& out = monitor.getBuffer();
    EXPECT_EQ (out.getMagnitude (0, 0, 480), 0.0f) << "the first 10 ms after the start are the delay";
    EXPECT_GT (out.getSample (0, 511), 0.0f);

    monitor.process (input, block);
    EXPECT_NEAR (out.getSample (0, 511), 0.25f, 1.0e-4f);
    EXPECT_NEAR (out.getSample (1, 511), 0.25f, 1.0e-4f);
}

TEST (StandaloneMicrophoneMonitor, MixesItsSidesIntoEveryOutputChannel)
{
    StandaloneMicrophoneMonitor monitor;
    monitor.prepare (microphoneRate, 512, {});
    monitor.process (constantInput (1, 512, 0.5f), running());

    for (const auto channels : { 1, 3 })
    {
        auto output = constantInput (channels, 256, 0.25f);
        monitor.mixInto (output);
        for (int c = 0; c < channels; ++c)
            EXPECT_FLOAT_EQ (output.getSample (c, 255), 0.75f) << channels << " channels, channel " << c;
    }

    auto longer = constantInput (2, 1024, 0.0f);
    monitor.mixInto (longer);
    EXPECT_EQ (longer.getMagnitude (0, 512, 512), 0.0f) << "only this block's samples";
}
} // namespace
