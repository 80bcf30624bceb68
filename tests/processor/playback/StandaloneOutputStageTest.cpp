#include "processor/playback/StandaloneOutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using teqo::StandaloneOutputStage;

constexpr double outputRate = 48000.0;

TEST (StandaloneOutputStage, LimiterCurveHasNoStepAtTheKneeOrAtFullScale)
{
    struct Case
    {
        double peak;
        double gain;
    };

    for (const auto& c : { Case { 0.0, 1.0 }, Case { 0.5, 1.0 }, Case { StandaloneOutputStage::kneePeak, 1.0 },
                           Case { 1.0, 0.8912509 }, Case { 2.0, 0.44562545 }, Case { 100.0, 0.008912509 } })
        EXPECT_NEAR (StandaloneOutputStage::targetGain (c.peak), c.gain, 1e-6) << "peak " << c.peak;

    EXPECT_NEAR (StandaloneOutputStage::targetGain (StandaloneOutputStage::kneePeak + 1e-9), 1.0, 1e-6);
    EXPECT_NEAR (StandaloneOutputStage::targetGain (1.0 - 1e-9), StandaloneOutputStage::targetGain (1.0), 1e-6);
}

TEST (StandaloneOutputStage, OnePeakIsCaughtAtOnceAndRecoversOverEightyMilliseconds)
{
    StandaloneOutputStage stage;
    stage.prepare (outputRate, 1.0f);

    juce::AudioBuffer<float> block (2, 4800);
    block.clear();
    block.setSample (0, 100, 2.0f);
    block.setSample (1, 100, -0.5f);
    const auto later = 100 + 3840; // 80 ms after the peak: one time constant
    block.setSample (0, later, 0.5f);
    stage.process (block, 1.0f);

    EXPECT_NEAR (block.getSample (0, 100), 0.8912509f, 1e-5f);
    EXPECT_NEAR (block.getSample (1, 100), -0.5f * 0.44562545f, 1e-5f);

    const auto recovered = 1.0 - (1.0 - 0.44562545) * std::exp (-1.0);
    EXPECT_NEAR (block.getSample (0, later), 0.5 * recovered, 1e-4);
    EXPECT_LT (stage.limiterGain(), 1.0);

    stage.reset (1.0f);
    EXPECT_EQ (stage.limiterGain(), 1.0);
}

TEST (StandaloneOutputStage, FullScaleNoiseWithBrokenSamplesNeverPassesTheCeiling)
{
    StandaloneOutputStage stage;
    stage.prepare (outputRate, 1.0f);
    juce::Random random (7);
    juce::AudioBuffer<float> block (2, 512);

    for (int round = 0; round < 20; ++round)
    {
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < block.getNumSamples(); ++j)
                block.setSample (c, j, (random.nextFloat() * 2.0f - 1.0f) * 4.0f);

        block.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
        block.setSample (1, 9, std::numeric_limits<float>::infinity());
        stage.process (block, 1.0f);

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < block.getNumSamples(); ++j)
                ASSERT_LE (std::abs (block.getSample (c, j)), (float) StandaloneOutputStage::ceiling + 1e-6f)
                    << "round " << round << " channel " << c << " sample " << j;

        EXPECT_EQ (block.getSample (0, 3), 0.0f);
        EXPECT_EQ (block.getSample (1, 9), 0.0f);
    }
}

TEST (StandaloneOutputStage, VolumeChangeRampsLinearlyOverTwentyMilliseconds)
{
    StandaloneOutputStage stage;
    stage.prepare (outputRate, 1.0f);
    juce::AudioBuffer<float> block (1, 1024);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.5f, 1024);
    stage.process (block, 0.5f);

    const auto ramp = 960; // 20 ms at 48 kHz
    for (int j = 0; j < ramp; ++j)
        ASSERT_NEAR (block.getSample (0, j), 0.5f * (1.0f - 0.5f * (float) (j + 1) / (float) ramp), 1e-5f) << j;

    EXPECT_FLOAT_EQ (block.getSample (0, 1023), 0.25f);

    // A device without channels still moves the ramp on, so volume and time stay in step.
    StandaloneOutputStage silent;
    silent.prepare (outputRate, 1.0f);
    juce::AudioBuffer<float> none (0, 480);
    silent.process (none, 0.0f);
    juce::AudioBuffer<float> one (1, 1);
    one.setSample (0, 0, 0.5f);
    silent.process (one, 0.0f);
    EXPECT_NEAR (one.getSample (0, 0), 0.5f * (0.5f - 1.0f / 960.0f), 1e-5f);
}
} // namespace
