#include "processor/playback/StandaloneMonitorTuning.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using teqo::StandaloneMonitorTuning;

constexpr double tuningRate = 48000.0;
constexpr int tuningBlockSize = 128;
constexpr int cMajorScale = 1, chromaticScale = 0;

double frequencyOfMidi (double midi)
{
    return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
}

// A phase-continuous sine whose frequency changes between segments.
class SineSource
{
public:
    std::vector<float> next (double frequency, double seconds)
    {
        std::vector<float> samples ((size_t) (seconds * tuningRate));
        for (auto& sample : samples)
        {
            sample = (float) (0.5 * std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * frequency / tuningRate;
        }
        return samples;
    }

private:
    double phase = 0.0;
};

// Runs the tuning over the samples in device-sized blocks, in place.
void tune (StandaloneMonitorTuning& tuning, std::vector<float>& samples, float strength, int key, int scale)
{
    for (size_t start = 0; start < samples.size(); start += tuningBlockSize)
        tuning.process (samples.data() + start, (int) juce::jmin ((size_t) tuningBlockSize, samples.size() - start), strength, key, scale);
}

// The frequency of the last `seconds` of a signal from its rising zero crossings.
double measuredFrequency (const std::vector<float>& samples, double seconds)
{
    const auto start = samples.size() - (size_t) (seconds * tuningRate);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (auto i = start + 1; i < samples.size(); ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const auto position = (double) (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = position;
            last = position;
            ++crossings;
        }
    }

    return crossings > 1 ? (crossings - 1) * tuningRate / (last - first) : 0.0;
}

TEST (StandaloneMonitorTuning, WorksAtTheDeviceRateWithinItsRange)
{
    struct Case
    {
        double deviceRate, expectedRate;
        int history, dryDelay;
    };

    for (const auto& c : { Case { 48000.0, 48000.0, 5760, 480 }, Case { 44100.0, 44100.0, 5292, 441 },
                           Case { 192000.0, 192000.0, 23040, 1920 }, Case { 4000.0, 48000.0, 5760, 480 },
                           Case { std::numeric_limits<double>::quiet_NaN(), 48000.0, 5760, 480 } })
    {
        const StandaloneMonitorTuning tuning (c.deviceRate);
        EXPECT_EQ (tuning.getRate(), c.expectedRate) << c.deviceRate;
        EXPECT_EQ (tuning.historyLength(), c.history) << c.deviceRate;
        EXPECT_EQ (tuning.dryDelaySamples(), c.dryDelay) << c.deviceRate;
    }
}

// A steady sine is pulled to the nearest allowed note, by the strength's share of the distance.
TEST (StandaloneMonitorTuning, PullsASteadySineTowardsTheNearestAllowedNote)
{
    struct Case
    {
        const char* name;
        double inputMidi;
        float strength;
        int scale;
        double expectedHeld;
        double expectedOutputMidi;
    };

    const std::vector<Case> cases {
        { "A3 is in C major: unchanged", 57.0, 1.0f, cMajorScale, 57.0, 57.0 },
        { "a flat A#3 is nearer A3 in C major", 57.95, 1.0f, cMajorScale, 57.0, 57.0 },
        { "a sharp A#3 is nearer B3 in C major", 58.05, 1.0f, cMajorScale, 59.0, 59.0 },
        { "a flat A#3 at half strength", 57.95, 0.5f, cMajorScale, 57.0, 57.475 },
        { "A#3 chromatic: its own note", 58.0, 1.0f, chromaticScale, 58.0, 58.0 },
        { "slightly sharp A3, chromatic", 57.4, 1.0f, chromaticScale, 57.0, 57.0 },
    };

    for (const auto& c : cases)
    {
        StandaloneMonitorTuning tuning (tuningRate);
        SineSource source;
        auto samples = source.next (frequencyOfMidi (c.inputMidi), 0.6);
        tune (tuning, samples, c.strength, 0, c.scale);

        EXPECT_TRUE (tuning.isVoiced()) << c.name;
        EXPECT_EQ (tuning.heldMidiNote(), c.expectedHeld) << c.name;
        EXPECT_NEAR (tuning.correctionSemitones(), (c.expectedOutputMidi - c.inputMidi), 0.02) << c.name;
        const auto outputMidi = 12.0 * std::log2 (measuredFrequency (samples, 0.2) / 440.0) + 69.0;
        EXPECT_NEAR (outputMidi, c.expectedOutputMidi, 0.03) << c.name;
    }
}

TEST (StandaloneMonitorTuning, HoldsTheNoteUntilTheVoiceIsClearlyNearerTheNext)
{
    StandaloneMonitorTuning tuning (tuningRate);
    SineSource source;

    for (const auto& [midi, expectedHeld] : { std::pair { 57.1, 57.0 }, std::pair { 57.5, 57.0 }, std::pair { 57.56, 57.0 },
                                              std::pair { 57.65, 58.0 }, std::pair { 57.45, 58.0 } })
    {
        auto samples = source.next (frequencyOfMidi (midi), 0.3);
        tune (tuning, samples, 1.0f, 0, chromaticScale);
        EXPECT_EQ (tuning.heldMidiNote(), expectedHeld) << midi;
    }
}

TEST (StandaloneMonitorTuning, SilenceStopsTheCorrectionAndTheGrains)
{
    StandaloneMonitorTuning tuning (tuningRate);
    SineSource source;
    auto voice = source.next (frequencyOfMidi (58.0), 0.4);
    tune (tuning, voice, 1.0f, 0, cMajorScale);
    ASSERT_TRUE (tuning.isEngineRunning());
    ASSERT_GT (tuning.activeGrains(), 0);

    std::vector<float> silence ((size_t) (0.3 * tuningRate), 0.0f);
    tune (tuning, silence, 1.0f, 0, cMajorScale);

    EXPECT_FALSE (tuning.isVoiced());
    EXPECT_EQ (tuning.heldMidiNote(), -1.0);
    EXPECT_NEAR (tuning.correctionSemitones(), 0.0, 1.0e-6);
    EXPECT_LT (tuning.wetMixAmount(), 1.0e-6f);
    EXPECT_EQ (tuning.activeGrains(), 0);
    EXPECT_FALSE (tuning.isEngineRunning());
    EXPECT_EQ (silence.back(), 0.0f);
}

// With any strength the monitor is heard through the 10 ms delay; with none, undelayed.
TEST (StandaloneMonitorTuning, DelaysTheVoiceOnlyWhileTuning)
{
    for (const auto strength : { 0.0f, 1.0f })
    {
        StandaloneMonitorTuning tuning (tuningRate);
        SineSource source;
        const auto input = source.next (frequencyOfMidi (57.0), 0.5);
        auto output = input;
        tune (tuning, output, strength, 0, cMajorScale);

        const auto delay = strength > 0.0f ? (size_t) tuning.dryDelaySamples() : 0;
        auto largestError = 0.0f;
        for (auto i = (size_t) (0.3 * tuningRate); i < output.size(); ++i)
            largestError = juce::jmax (largestError, std::abs (output[i] - input[i - delay]));

        EXPECT_LT (largestError, strength > 0.0f ? 0.02f : 0.0f + 1.0e-9f) << "strength " << strength;
    }
}

TEST (StandaloneMonitorTuning, TurningTheStrengthOffRampsBackToTheUndelayedInputIn5Ms)
{
    StandaloneMonitorTuning tuning (tuningRate);
    SineSource source;
    auto voice = source.next (frequencyOfMidi (58.0), 0.3);
    tune (tuning, voice, 1.0f, 0, cMajorScale);

    auto input = source.next (frequencyOfMidi (58.0), 0.05);
    input[300] = std::numeric_limits<float>::quiet_NaN();
    input[301] = 9.0f;
    auto output = input;
    tune (tuning, output, 0.0f, 0, cMajorScale);

    EXPECT_NE (output[100], input[100]) << "still ramping";
    for (auto i = (size_t) (0.005 * tuningRate); i < output.size(); ++i)
        ASSERT_EQ (output[i], i == 300 || i == 301 ? 0.0f : input[i]) << i;
}

TEST (StandaloneMonitorTuning, ResetForgetsTheVoice)
{
    StandaloneMonitorTuning tuning (tuningRate);
    SineSource source;
    auto voice = source.next (frequencyOfMidi (58.0), 0.3);
    tune (tuning, voice, 1.0f, 0, cMajorScale);
    tuning.reset();

    EXPECT_FALSE (tuning.isVoiced());
    EXPECT_EQ (tuning.heldMidiNote(), -1.0);
    EXPECT_EQ (tuning.correctionSemitones(), 0.0);
    EXPECT_EQ (tuning.activeGrains(), 0);

    // The first 10 ms after a reset are the silent history.
    auto next = source.next (frequencyOfMidi (58.0), 0.01);
    tune (tuning, next, 1.0f, 0, cMajorScale);
    for (const auto sample : next)
        ASSERT_EQ (sample, 0.0f);
}
} // namespace
