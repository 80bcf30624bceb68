#include "processor/playback/OwnClipPlayback.h"

#include <gtest/gtest.h>

namespace
{
using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

juce::AudioBuffer<float> filled (int channels, int samples, std::vector<float> values)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), values[(size_t) c], samples);
    return buffer;
}

struct LengthCase
{
    const char* name;
    float blend;
    std::int64_t playhead;
    std::int64_t expectedPosition;
    int expectedCount;
    bool expectedEnd;
};

TEST (OwnClipPlayback, PlaysTheTakeTheResultOrTheLongerOfBothAndStopsAtTheEnd)
{
    // A take of 300 captured samples in a larger buffer, and a result 200 samples long.
    const auto take = filled (2, 1000, { 0.25f, 0.25f });
    const auto processed = filled (1, 200, { 1.0f });

    const std::vector<LengthCase> cases {
        { "take only, from before the start", 0.0f, -50, 128, 128, false },
        { "take only, reaches its captured end", 0.0f, 250, 300, 50, true },
        { "result only, reaches its end", 1.0f, 150, 200, 50, true },
        { "blend plays the longer take", 0.5f, 250, 300, 50, true },
        { "playhead past the end stays at the length", 0.5f, 5000, 300, 0, true },
    };

    for (const auto& c : cases)
    {
        Ramp ramp;
        ramp.reset (960);
        ramp.setCurrentAndTargetValue (c.blend);
        juce::AudioBuffer<float> block (2, 128);
        block.clear();

        const auto progress = teqo::playOwnClip (take, 300, processed, c.blend, ramp, c.playhead, block);
        EXPECT_EQ (progress.position, c.expectedPosition) << c.name;
        EXPECT_EQ (progress.count, c.expectedCount) << c.name;
        EXPECT_EQ (progress.reachedEnd, c.expectedEnd) << c.name;

        if (c.expectedCount < 128)
        {
            EXPECT_EQ (block.getMagnitude (c.expectedCount, 128 - c.expectedCount), 0.0f) << c.name << ": after the end";
        }
    }
}

TEST (OwnClipPlayback, MonoOutputGetsTheMeanOfAStereoResultBlendedByTheRamp)
{
    const auto take = filled (1, 500, { 0.0f });
    const auto processed = filled (2, 500, { 0.2f, 0.6f });
    Ramp ramp;
    ramp.reset (4);
    ramp.setCurrentAndTargetValue (0.0f);
    juce::AudioBuffer<float> block (1, 8);

    teqo::playOwnClip (take, 500, processed, 1.0f, ramp, 0, block);

    // 20 ms ramp shortened to 4 samples here: 0.25, 0.5, 0.75, 1 of the mean 0.4.
    EXPECT_NEAR (block.getSample (0, 0), 0.1f, 1e-6f);
    EXPECT_NEAR (block.getSample (0, 1), 0.2f, 1e-6f);
    EXPECT_NEAR (block.getSample (0, 7), 0.4f, 1e-6f);
}
} // namespace
