#include "standalone/tuning/SourceTuning.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
using test::alwaysKeepGoing;

juce::AudioBuffer<float> sineBuffer (double hz, double rate, int samples, int channels = 1)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int i = 0; i < samples; ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return buffer;
}

TEST (SourcePitchAnalysis, FramesCoverTheSourceAtTenMilliseconds)
{
    const struct
    {
        const char* name;
        int samples;
        double rate;
        std::size_t frames;
    } cases[] = {
        { "one sample", 1, 44100.0, 2 },
        { "80 reduced values", 441, 44100.0, 3 },
        { "81 reduced values", 442, 44100.0, 3 },
        { "half a second at 48 kHz", 24000, 48000.0, 52 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        juce::AudioBuffer<float> silence (1, row.samples);
        silence.clear();
        const auto analysis = SourceTuning::analysePitch (silence, row.rate, alwaysKeepGoing, {});
        ASSERT_NE (analysis, nullptr);
        EXPECT_EQ (analysis->pitchHz, std::vector<double> (row.frames, 0.0));
        EXPECT_EQ (analysis->source, &silence);
        EXPECT_EQ (analysis->sampleCount, row.samples);
        EXPECT_EQ (analysis->sampleRate, row.rate);
    }
}

TEST (SourcePitchAnalysis, ReadsASteadyToneInsideItsWindows)
{
    const auto tone = sineBuffer (220.0, 44100.0, 22050);
    const auto analysis = SourceTuning::analysePitch (tone, 44100.0, alwaysKeepGoing, {});
    ASSERT_NE (analysis, nullptr);

    // Frame f's window spans reduced samples f × 80 - 256 to f × 80 + 255 of 4000.
    for (std::size_t f = 4; f <= 46; ++f)
        EXPECT_NEAR (analysis->pitchHz[f], 220.0, 1.0) << "frame " << f;

    // Only the first channel counts.
    auto secondOnly = sineBuffer (220.0, 44100.0, 22050, 2);
    secondOnly.copyFrom (1, 0, secondOnly, 0, 0, 22050);
    secondOnly.clear (0, 0, 22050);
    const auto silent = SourceTuning::analysePitch (secondOnly, 44100.0, alwaysKeepGoing, {});
    ASSERT_NE (silent, nullptr);
    EXPECT_EQ (silent->pitchHz, std::vector<double> (silent->pitchHz.size(), 0.0));
}

TEST (SourcePitchAnalysis, FoundPitchesStayInsideTheSearchRange)
{
    // Tones from below to above the range, a glide and noise: no value between 0 and 8000 / 132.5 Hz
    // or above 8000 / 7.5 Hz.
    juce::Random random (5);
    juce::AudioBuffer<float> source (1, 8000 * 6);
    double phase = 0.0;
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const auto hz = 40.0 * std::pow (2.0, 5.5 * i / source.getNumSamples()); // 40 Hz to 1810 Hz
        phase += juce::MathConstants<double>::twoPi * hz / 8000.0;
        source.setSample (0, i, 0.4f * (float) std::sin (phase) + (i > 40000 ? 0.3f * random.nextFloat() : 0.0f));
    }

    const auto analysis = SourceTuning::analysePitch (source, 8000.0, alwaysKeepGoing, {});
    ASSERT_NE (analysis, nullptr);
    int found = 0;
    for (const auto hz : analysis->pitchHz)
    {
        EXPECT_TRUE (hz == 0.0 || (hz >= 8000.0 / 132.5 && hz <= 8000.0 / 7.5)) << hz;
        found += hz > 0.0 ? 1 : 0;
    }
    EXPECT_GT (found, 300);
}

TEST (SourcePitchAnalysis, RefusesUnusableInputAndStopsAtEveryCheckpoint)
{
    auto nanFirst = sineBuffer (220.0, 8000.0, 8000, 2);
    nanFirst.setSample (0, 7999, std::numeric_limits<float>::quiet_NaN());
    auto nanSecond = sineBuffer (220.0, 8000.0, 8000, 2);
    nanSecond.setSample (1, 100, std::numeric_limits<float>::infinity());
    const juce::AudioBuffer<float> empty (1, 0);
    const juce::AudioBuffer<float> three (3, 100);

    EXPECT_EQ (SourceTuning::analysePitch (nanFirst, 8000.0, alwaysKeepGoing, {}), nullptr);
    EXPECT_NE (SourceTuning::analysePitch (nanSecond, 8000.0, alwaysKeepGoing, {}), nullptr);
    EXPECT_EQ (SourceTuning::analysePitch (empty, 8000.0, alwaysKeepGoing, {}), nullptr);
    EXPECT_EQ (SourceTuning::analysePitch (three, 8000.0, alwaysKeepGoing, {}), nullptr);

    // Every checkpoint stops the analysis, the last one after all frames included; progress
    // runs from 0 to 1.
    const auto tone = sineBuffer (220.0, 8000.0, 9000);
    int checkpoints = 0;
    std::vector<float> progress;
    ASSERT_NE (SourceTuning::analysePitch (tone, 8000.0, [&checkpoints] { return ++checkpoints > 0; },
                                           [&progress] (float value) { progress.push_back (value); }),
               nullptr);
    EXPECT_EQ (checkpoints, 1 + 3 + 114 + 1); // input test, every 4096 reduced values, frames, end
    EXPECT_EQ (progress.front(), 0.0f);
    EXPECT_EQ (progress.back(), 1.0f);
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));

    for (const auto stopAt : { 1, 2, 4, 60, checkpoints })
    {
        int asked = 0;
        EXPECT_EQ (SourceTuning::analysePitch (tone, 8000.0, [&asked, stopAt] { return ++asked < stopAt; }, {}), nullptr) << stopAt;
    }
}
} // namespace
} // namespace teqo
