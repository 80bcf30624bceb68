#include "standalone/analysis/MusicAnalysisFeatures.h"
#include "tests/standalone/analysis/FeaturesFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>

namespace teqo
{
namespace
{
using test::alwaysKeepGoing;
using Builder = test::FeaturesFileBuilder;

juce::Result parse (const juce::MemoryBlock& bytes)
{
    MusicAnalysisFeatures features;
    return MusicAnalysisFeatures::parse (bytes.getData(), bytes.getSize(), features);
}

std::vector<float> noise (std::size_t length, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples (length);
    for (auto& value : samples)
        value = random.nextFloat() * 2.0f - 1.0f;
    return samples;
}

// |X[k]| of the plain DFT of a frame, in double.
double dftMagnitude (const std::vector<double>& frame, int k)
{
    std::complex<double> sum;
    const auto size = (double) frame.size();
    for (std::size_t j = 0; j < frame.size(); ++j)
        sum += frame[j] * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * (double) j / size);
    return std::abs (sum);
}

std::complex<double> dft (const std::vector<double>& frame, int k)
{
    std::complex<double> sum;
    const auto size = (double) frame.size();
    for (std::size_t j = 0; j < frame.size(); ++j)
        sum += frame[j] * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * (double) j / size);
    return sum;
}

TEST (MusicAnalysisFeaturesFile, AcceptsAWholeFileAndRefusesEveryBrokenRule)
{
    const struct
    {
        const char* name;
        std::function<void (Builder&)> change;
        std::function<void (juce::MemoryBlock&)> damage;
        bool accepted;
    } cases[] = {
        { "as built", {}, {}, true },
        { "a mel weight of minus zero", [] (Builder& b) { b.melWeights[700] = -0.0f; }, {}, true },
        { "one extra byte after the fifth group", {}, [] (juce::MemoryBlock& m) { m.append ("x", 1); }, false },
        { "cut short inside the last weight", {}, [] (juce::MemoryBlock& m) { m.setSize (m.getSize() - 4); }, false },
        { "bins adding up to 104", [] (Builder& b) { b.groups[4].bins.pop_back(); }, {}, false },
        { "a hop of 4411 at 22050 Hz", [] (Builder& b) { b.groups[2].hop = 4411; }, {}, false },
        { "a mel weight of -0.5", [] (Builder& b) { b.melWeights[700] = -0.5f; }, {}, false },
        { "a mel weight that is not a number", [] (Builder& b) { b.melWeights[0] = std::numeric_limits<float>::quiet_NaN(); }, {}, false },
        { "another magic", {}, [] (juce::MemoryBlock& m) { m[7] = '2'; }, false },
        { "four groups", [] (Builder& b) { b.groups.pop_back(); }, {}, false },
        { "an FFT size of 1000", [] (Builder& b) { b.groups[0].fftSize = 1000; }, {}, false },
        { "a rate of 48000 Hz", [] (Builder& b) { b.groups[0].rate = 48000; b.groups[0].hop = 9600; }, {}, false },
        { "25 bins in a group", [] (Builder& b) { b.groups[0].bins.resize (25, { {} }); b.groups[1].bins.resize (17, { {} }); }, {}, false },
        { "bins past the 105th", [] (Builder& b) { b.groups[4].firstBin = 85; }, {}, false },
        { "a bin without weights", [] (Builder& b) { b.groups[1].bins[3].clear(); }, {}, false },
        { "an FFT bin past the spectrum", [] (Builder& b) { b.groups[3].bins[0][0].fftBin = 257; }, {}, false },
        { "an infinite coefficient", [] (Builder& b) { b.groups[3].bins[0][0].im = std::numeric_limits<float>::infinity(); }, {}, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        Builder builder;
        if (row.change)
            row.change (builder);
        auto bytes = builder.bytes();
        if (row.damage)
            row.damage (bytes);

        const auto result = parse (bytes);
        EXPECT_EQ (result.wasOk(), row.accepted) << result.getErrorMessage();
        if (result.failed())
        {
            EXPECT_TRUE (result.getErrorMessage().endsWith ("."));
        }
    }
}

TEST (MusicAnalysisFeaturesFile, ReadsTheGeneratedFolderAndRefusesFilesOver4MiB)
{
    MusicAnalysisFeatures features;
    const juce::File folder (TEQO_ANALYSIS_MODELS);
    ASSERT_TRUE (MusicAnalysisFeatures::read (folder.getChildFile ("features.bin"), features).wasOk());
    EXPECT_EQ (features.groups().size(), 5u);

    const auto large = juce::File::createTempFile ("bin");
    auto bytes = Builder().bytes();
    bytes.setSize (4194305, true);
    ASSERT_TRUE (large.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_TRUE (MusicAnalysisFeatures::read (large, features).failed());
    EXPECT_TRUE (MusicAnalysisFeatures::read (large.getSiblingFile ("missing.bin"), features).failed());
    large.deleteFile();
}

TEST (MusicAnalysisFeatures, MixesToMonoUnlessTheChannelsCancel)
{
    juce::AudioBuffer<float> stereo (2, 4);
    const float left[] { 0.5f, -0.25f, 0.125f, 1.0f };
    const float inPhaseRight[] { 0.25f, -0.25f, 0.0f, 0.5f };
    stereo.copyFrom (0, 0, left, 4);

    for (int i = 0; i < 4; ++i)
        stereo.setSample (1, i, -left[i]);
    EXPECT_EQ (MusicAnalysisFeatures::mono (stereo, 0, 4), std::vector<float> (left, left + 4));
    EXPECT_EQ (MusicAnalysisFeatures::mono (stereo, 1, 2), std::vector<float> (left + 1, left + 3));

    stereo.copyFrom (1, 0, inPhaseRight, 4);
    EXPECT_EQ (MusicAnalysisFeatures::mono (stereo, 0, 4), (std::vector<float> { 0.375f, -0.25f, 0.0625f, 0.75f }));
}

TEST (MusicAnalysisFeatures, ResamplesToTheRoundedLengthAndCopiesAtTheSameRate)
{
    const auto second = noise (44100, 3);
    EXPECT_EQ (MusicAnalysisFeatures::resample (second, 44100.0, 22050.0).size(), 22050u);
    EXPECT_EQ (MusicAnalysisFeatures::resample (std::vector<float> (3, 0.1f), 44100.0, 22050.0).size(), 2u); // 1.5 rounds up
    EXPECT_EQ (MusicAnalysisFeatures::resample (std::vector<float> (1, 0.1f), 44100.0, 11025.0).size(), 1u);
    EXPECT_EQ (MusicAnalysisFeatures::resample (second, 22050.0, 22050.0), second);
}

TEST (MusicAnalysisFeatures, ConstantQNeedsEightFramesOfInput)
{
    MusicAnalysisFeatures features;
    ASSERT_TRUE (MusicAnalysisFeatures::read (juce::File (TEQO_ANALYSIS_MODELS).getChildFile ("features.bin"), features).wasOk());

    int frames = -1;
    EXPECT_TRUE (features.cqt (std::vector<float> (79379, 0.1f), frames, alwaysKeepGoing).empty());
    EXPECT_EQ (frames, 0);

    EXPECT_EQ (features.cqt (std::vector<float> (79380, 0.1f), frames, alwaysKeepGoing).size(), 105u * 8u);
    EXPECT_EQ (frames, 8);

    int asked = 0;
    EXPECT_TRUE (features.cqt (std::vector<float> (79380, 0.1f), frames, [&asked] { return ++asked < 20; }).empty());
    EXPECT_EQ (frames, 0);
}

// With one weight per band or bin, each value is one DFT magnitude of the frame as the text of
// the front end lays it out, so a direct DFT shows every index, window and padding rule.
TEST (MusicAnalysisFeatures, SingleBinWeightsMatchADirectDft)
{
    Builder builder;
    for (int band = 0; band < 128; ++band)
        builder.melWeights[(std::size_t) ((3 * band + 5) * 128 + band)] = 1.0f;

    for (auto& group : builder.groups)
        for (std::size_t b = 0; b < group.bins.size(); ++b)
            group.bins[b] = { { (std::int32_t) (7 * b + 2), 0.5f, -0.25f } };
    builder.groups[0].fftSize = 1024;

    MusicAnalysisFeatures features;
    const auto bytes = builder.bytes();
    ASSERT_TRUE (MusicAnalysisFeatures::parse (bytes.getData(), bytes.getSize(), features).wasOk());

    // Log-mel: 1 s at 22050 Hz, frames at both mirrored ends and in the middle.
    const auto y = noise (22050, 7);
    const auto mel = features.logMel (y, alwaysKeepGoing);
    ASSERT_EQ (mel.size(), 1500u * 128u);
    const auto length = (long long) y.size();

    for (const int f : { 0, 1, 25, 49, 50 })
    {
        std::vector<double> frame (1024);
        for (int j = 0; j < 1024; ++j)
        {
            auto index = (long long) f * 441 - 512 + j;
            index = index < 0 ? -index : index;
            index = index >= length ? 2 * length - index - 2 : index;
            frame[(std::size_t) j] = y[(std::size_t) index] * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * j / 1024.0));
        }

        for (const int band : { 0, 60, 127 })
        {
            const auto expected = std::log1p (1000.0 * dftMagnitude (frame, 3 * band + 5) * 0.03125);
            EXPECT_NEAR (mel[(std::size_t) (f * 128 + band)], expected, 1.0e-4 * expected) << "frame " << f << " band " << band;
        }
    }
    EXPECT_EQ (mel[51 * 128], 0.0f); // past the last frame of a 1 s signal

    // Constant-Q: eight frames at 44100 Hz, each group on its own signal.
    const auto x = noise (79380, 11);
    int frames = 0;
    const auto cqt = features.cqt (x, frames, alwaysKeepGoing);
    ASSERT_EQ (frames, 8);
    const auto at22050 = MusicAnalysisFeatures::resample (x, 44100.0, 22050.0);
    const auto at11025 = MusicAnalysisFeatures::resample (at22050, 22050.0, 11025.0);

    for (const auto& group : features.groups())
    {
        const auto& signal = group.rate == 44100 ? x : group.rate == 22050 ? at22050 : at11025;
        for (const int t : { 0, 7 })
        {
            std::vector<double> frame ((std::size_t) group.fftSize);
            for (int j = 0; j < group.fftSize; ++j)
            {
                const auto index = (long long) group.hop * t - group.fftSize / 2 + j;
                frame[(std::size_t) j] = index >= 0 && index < (long long) signal.size() ? signal[(std::size_t) index] : 0.0;
            }

            for (const std::size_t b : { std::size_t (0), std::size_t (20) })
            {
                const auto& weight = group.bins[b].front();
                const auto z = std::complex<double> (weight.re, weight.im) * dft (frame, weight.fftBin);
                const auto bin = (std::size_t) group.firstBin + b;
                EXPECT_NEAR (cqt[bin * 8 + (std::size_t) t], std::log1p (std::abs (z)), 1.0e-4) << "bin " << bin << " frame " << t;
            }
        }
    }
}
} // namespace
} // namespace teqo
