#include "processor/jobs/ClipResultFitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
// A buffer of `channels` channels, each holding `value` scaled by its channel number (1, 2, ...).
juce::AudioBuffer<float> filledPerChannel (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value * (float) (channel + 1), samples);

    return buffer;
}

float firstChannelPeak (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples());
}

double rmsOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
}

TEST (ClipResultFitting, RefusesResultsItCannotFit)
{
    const auto source = filledPerChannel (1, 100, 0.1f);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> result;
        double resultRate, targetRate;
    };

    const Case cases[] {
        { "no channels", juce::AudioBuffer<float> (0, 100), 48000.0, 48000.0 },
        { "no samples", juce::AudioBuffer<float> (1, 0), 48000.0, 48000.0 },
        { "zero result rate", filledPerChannel (1, 100, 0.1f), 0.0, 48000.0 },
        { "negative target rate", filledPerChannel (1, 100, 0.1f), 48000.0, -48000.0 },
        { "NaN rate", filledPerChannel (1, 100, 0.1f), nan, 48000.0 },
        { "infinite rate", filledPerChannel (1, 100, 0.1f), 48000.0, infinity },
        // 2 channels x 67108865 floats is one sample over 256 MiB per channel pair.
        { "over 256 MiB of output", filledPerChannel (2, 1, 0.1f), 1.0, 33554433.0 },
    };

    for (const auto& testCase : cases)
    {
        const auto fitted = prepareClipResult (testCase.result, testCase.resultRate, testCase.targetRate, source, 100, 2, false);
        EXPECT_EQ (fitted.getNumChannels(), 0) << testCase.name;
        EXPECT_EQ (fitted.getNumSamples(), 0) << testCase.name;
    }
}

TEST (ClipResultFitting, ConvertsToTheProcessorsRateAndKeepsAtMostTwoChannels)
{
    struct Case
    {
        const char* name;
        int resultChannels, resultSamples;
        double resultRate, targetRate;
        int expectedChannels, expectedSamples;
    };

    const Case cases[] {
        { "44.1 kHz into 48 kHz", 1, 441000, 44100.0, 48000.0, 1, 480000 },
        { "48 kHz into 44.1 kHz, rounded up", 2, 1001, 48000.0, 44100.0, 2, 920 },
        { "mono stays mono for a stereo output", 1, 4800, 48000.0, 48000.0, 1, 4800 },
        { "three channels keep the first two", 3, 4800, 48000.0, 48000.0, 2, 4800 },
    };

    const auto source = filledPerChannel (2, 1000, 0.2f);

    for (const auto& testCase : cases)
    {
        const auto result = filledPerChannel (testCase.resultChannels, testCase.resultSamples, 0.1f);
        const auto fitted = prepareClipResult (result, testCase.resultRate, testCase.targetRate, source, 1000, 2, false);
        EXPECT_EQ (fitted.getNumChannels(), testCase.expectedChannels) << testCase.name;
        EXPECT_EQ (fitted.getNumSamples(), testCase.expectedSamples) << testCase.name;
    }

    // The first two channels, in their order: the level matching scales both alike.
    const auto fitted = prepareClipResult (filledPerChannel (3, 100, 0.1f), 48000.0, 48000.0, source, 100, 2, false);
    EXPECT_NEAR (fitted.getSample (1, 50) / fitted.getSample (0, 50), 2.0f, 1.0e-5f);
}

TEST (ClipResultFitting, MatchesTheClipsLevelUnderAPeakCeiling)
{
    struct Case
    {
        const char* name;
        float resultLevel, sourceLevel;
        double expectedLevel;
    };

    const Case cases[] {
        { "a quiet result is raised to the clip's level", 0.1f, 0.4f, 0.4 },
        { "a loud result is lowered to the clip's level", 0.8f, 0.2f, 0.2 },
        { "a raise beyond 0.95 stops at exactly 0.95", 0.1f, 0.99f, 0.95 },
    };

    for (const auto& testCase : cases)
    {
        const auto fitted = prepareClipResult (filledPerChannel (1, 480, testCase.resultLevel), 48000.0, 48000.0,
                                               filledPerChannel (1, 480, testCase.sourceLevel), 480, 1, false);
        EXPECT_NEAR (rmsOf (fitted, 0), testCase.expectedLevel, 1.0e-6) << testCase.name;
        EXPECT_LE (firstChannelPeak (fitted), 0.95f) << testCase.name;
    }
}

TEST (ClipResultFitting, SilentSourcesAndResultsGiveSilence)
{
    const auto silentClip = prepareClipResult (filledPerChannel (2, 480, 0.5f), 48000.0, 48000.0, filledPerChannel (2, 480, 0.0f), 480, 2, false);
    EXPECT_EQ (silentClip.getNumSamples(), 480);
    EXPECT_EQ (firstChannelPeak (silentClip), 0.0f);

    // A result marked silent stays silent (and is not raised by the matching).
    auto silentResult = filledPerChannel (1, 480, 0.0f);
    silentResult.clear();
    const auto fitted = prepareClipResult (silentResult, 48000.0, 48000.0, filledPerChannel (1, 480, 0.3f), 480, 1, false);
    EXPECT_EQ (fitted.getNumSamples(), 480);
    EXPECT_EQ (firstChannelPeak (fitted), 0.0f);
}

TEST (ClipResultFitting, MatchesOneOutputChannelToTheMidOfAHostClip)
{
    // Left 0.3, right -0.3: the mid signal is silent while the first channel is not.
    juce::AudioBuffer<float> source (2, 480);
    juce::FloatVectorOperations::fill (source.getWritePointer (0), 0.3f, 480);
    juce::FloatVectorOperations::fill (source.getWritePointer (1), -0.3f, 480);

    const auto result = filledPerChannel (1, 480, 0.1f);
    EXPECT_EQ (firstChannelPeak (prepareClipResult (result, 48000.0, 48000.0, source, 480, 1, true)), 0.0f);
    EXPECT_NEAR (rmsOf (prepareClipResult (result, 48000.0, 48000.0, source, 480, 1, false), 0), 0.3, 1.0e-6);

    // Left 0.3, right 0.1: the mid is 0.4 / sqrt 2.
    juce::FloatVectorOperations::fill (source.getWritePointer (1), 0.1f, 480);
    EXPECT_NEAR (rmsOf (prepareClipResult (result, 48000.0, 48000.0, source, 480, 1, true), 0), 0.4 / std::sqrt (2.0), 1.0e-6);

    // Two output channels match both source channels: (0.09 + 0.01) / 2.
    EXPECT_NEAR (rmsOf (prepareClipResult (result, 48000.0, 48000.0, source, 480, 2, true), 0), std::sqrt (0.05), 1.0e-6);
}

TEST (ClipResultFitting, MeasuresOnlyTheOverlapAndSilencesNonFiniteSamples)
{
    // The source's first 100 samples are its clip range; the rest must not count.
    auto source = filledPerChannel (1, 1000, 0.9f);
    juce::FloatVectorOperations::fill (source.getWritePointer (0), 0.2f, 100);
    source.setSample (0, 5, std::numeric_limits<float>::infinity());

    auto result = filledPerChannel (1, 480, 0.1f);
    result.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    result.setSample (0, 400, std::numeric_limits<float>::infinity());

    const auto fitted = prepareClipResult (result, 48000.0, 48000.0, source, 100, 1, false);
    EXPECT_EQ (fitted.getSample (0, 3), 0.0f);
    EXPECT_EQ (fitted.getSample (0, 400), 0.0f);
    // Source energy 99 x 0.04 over 100 samples; result energy 99 x 0.01 over 100 samples.
    EXPECT_NEAR (fitted.getSample (0, 10), 0.2f, 1.0e-5f);

    // Without an overlap the converted result comes back untouched.
    for (const auto length : { 0, -5 })
    {
        const auto untouched = prepareClipResult (result, 48000.0, 48000.0, source, length, 1, false);
        EXPECT_TRUE (std::isnan (untouched.getSample (0, 3))) << length;
        EXPECT_EQ (untouched.getSample (0, 10), 0.1f) << length;
    }
}

TEST (ClipResultFitting, RecipesThatAddVoicesStartHalfBlended)
{
    struct Case
    {
        const char* name;
        const char* settings;
        float blend;
    };

    const Case cases[] {
        { "voice conversion", R"({"operations": [{"type": "voice_conversion", "voice": "Alto"}]})", 1.0f },
        { "harmony of interval 0 only", R"({"operations": [{"type": "harmony", "interval": 0}]})", 1.0f },
        { "harmony without an interval", R"({"operations": [{"type": "harmony"}]})", 1.0f },
        { "harmony a third up", R"({"operations": [{"type": "voice_conversion"}, {"type": "harmony", "interval": 4}]})", 0.35f },
        { "choir", R"({"operations": [{"type": "choir"}]})", 0.35f },
        { "doubles", R"({"operations": [{"type": "doubles"}]})", 0.35f },
        { "legacy selection with a harmony", R"j({"voice": "Alto - (Cmaj +3)"})j", 0.35f },
        { "legacy plain voice", R"({"voice": "Alto"})", 1.0f },
        { "nothing readable", R"("text")", 1.0f },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (initialResultBlend (juce::JSON::parse (testCase.settings)), testCase.blend) << testCase.name;
}
} // namespace
} // namespace teqo
