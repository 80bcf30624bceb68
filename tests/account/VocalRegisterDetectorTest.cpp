#include "account/VocalRegisterDetector.h"
#include "processor/capture/SourceRegisterAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace teqo
{
namespace
{
std::vector<float> sineSamples (double hz, double rate, int count, float amplitude = 0.5f)
{
    std::vector<float> samples ((std::size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(std::size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
    return samples;
}

juce::AudioBuffer<float> decodedSine (double hz, int count)
{
    const auto samples = sineSamples (hz, 44100.0, count);
    juce::AudioBuffer<float> buffer (2, count);
    buffer.copyFrom (0, 0, samples.data(), count);
    buffer.clear (1, 0, count); // only the first channel counts
    return buffer;
}

TEST (VocalRegisterDetector, SteadyTonesOnEitherSideOfTheGapAndInIt)
{
    const struct
    {
        double hz;
        const char* status;
        const char* vocalRegister;
        double confidence;
    } cases[] = {
        { 110.0, "ready", "lower", 1.0 },
        { 220.0, "ready", "higher", 1.0 },
        { 170.0, "uncertain", "unknown", 0.0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.hz);
        const auto result = SourceRegisterAnalysis::analyse (decodedSine (row.hz, 3 * 44100), 44100.0);

        EXPECT_EQ (result["status"].toString(), row.status);
        EXPECT_EQ (result["register"].toString(), row.vocalRegister);
        EXPECT_DOUBLE_EQ ((double) result["confidence"], row.confidence);
        EXPECT_NEAR ((double) result["medianHz"], row.hz, row.hz * 0.02);
        EXPECT_DOUBLE_EQ ((double) result["voicedFraction"], 1.0);
        ASSERT_TRUE (result.hasProperty ("lowHz") && result.hasProperty ("highHz"));
        EXPECT_LE ((double) result["lowHz"], (double) result["medianHz"]);
        EXPECT_GE ((double) result["highHz"], (double) result["medianHz"]);
    }
}

TEST (VocalRegisterDetector, AudioTooShortForOneFrameIsUncertainWithoutPitchRange)
{
    const auto result = SourceRegisterAnalysis::analyse (decodedSine (220.0, 2822), 44100.0);

    EXPECT_EQ (result["status"].toString(), "uncertain");
    EXPECT_EQ (result["register"].toString(), "unknown");
    EXPECT_EQ ((double) result["medianHz"], 0.0);
    EXPECT_EQ ((double) result["voicedFraction"], 0.0);
    EXPECT_FALSE (result.hasProperty ("lowHz"));
    EXPECT_FALSE (result.hasProperty ("highHz"));
}

TEST (VocalRegisterDetector, SilenceCountsFramesButFindsNoPitch)
{
    VocalRegisterDetector detector;
    const std::vector<float> silence (8000, 0.0f);
    detector.add (silence.data(), (int) silence.size());

    EXPECT_EQ (detector.frames, 47u);
    EXPECT_TRUE (detector.pitches.empty());

    const auto tone = sineSamples (220.0, 8000.0, 8000);
    detector.add (tone.data(), (int) tone.size());
    EXPECT_EQ (detector.frames, 94u);
    EXPECT_EQ (detector.pitches.size(), 47u);
    EXPECT_DOUBLE_EQ (detector.profile().voicedFraction, 0.5);
}

TEST (VocalRegisterDetector, ANonFiniteSampleEndsItsBlockAtItsFrame)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        VocalRegisterDetector detector;
        auto tone = sineSamples (220.0, 8000.0, 8000);
        tone[1000] = bad; // first in the frame that starts at 640

        detector.add (tone.data(), (int) tone.size());
        EXPECT_EQ (detector.frames, 5u);
        EXPECT_EQ (detector.pitches.size(), 4u);
    }
}

TEST (VocalRegisterDetector, AStopRequestEndsTheBlockBeforeItsFrame)
{
    VocalRegisterDetector detector;
    const auto tone = sineSamples (220.0, 8000.0, 8000);
    int asked = 0;

    detector.add (tone.data(), (int) tone.size(), [&asked] { return ++asked > 3; });
    EXPECT_EQ (detector.frames, 3u);

    detector.add (tone.data(), 511);
    EXPECT_EQ (detector.frames, 3u) << "a block shorter than a frame adds nothing";
}

TEST (VocalRegisterDetector, ProfileNeedsEnoughVoicedFramesAndAClearSide)
{
    const struct
    {
        const char* name;
        std::vector<double> pitches;
        std::uint64_t frames;
        VocalRegisterProfile::Register expected;
        double medianHz;
        double confidence;
    } cases[] = {
        { "24 pitches", std::vector<double> (24, 110.0), 24, VocalRegisterProfile::unknown, 0.0, 0.0 },
        { "under a fifth voiced", std::vector<double> (25, 110.0), 126, VocalRegisterProfile::unknown, 0.0, 0.0 },
        { "a fifth voiced", std::vector<double> (25, 110.0), 125, VocalRegisterProfile::lower, 110.0, 1.0 },
        { "edges of the gap", std::vector<double> (40, 185.0), 40, VocalRegisterProfile::higher, 185.0, 1.0 },
        { "three quarters", [] { std::vector<double> p (30, 110.0); p.insert (p.end(), 10, 300.0); return p; }(), 40,
          VocalRegisterProfile::lower, 110.0, 0.75 },
        { "split", [] { std::vector<double> p (20, 110.0); p.insert (p.end(), 20, 300.0); return p; }(), 40,
          VocalRegisterProfile::unknown, 300.0, 0.5 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        VocalRegisterDetector detector;
        detector.pitches = row.pitches;
        detector.frames = row.frames;

        const auto profile = detector.profile();
        EXPECT_EQ (profile.vocalRegister, row.expected);
        EXPECT_DOUBLE_EQ (profile.medianHz, row.medianHz);
        EXPECT_DOUBLE_EQ (profile.confidence, row.confidence);
        EXPECT_DOUBLE_EQ (profile.voicedFraction, (double) row.pitches.size() / (double) row.frames);
    }
}
} // namespace
} // namespace teqo
