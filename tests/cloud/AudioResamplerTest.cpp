#include "cloud/AudioResampler.h"

#include "tests/support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace teqo
{
namespace
{
TEST (AudioResampler, RoundsTheLengthUpSoNoSourceTimeIsLost)
{
    EXPECT_EQ (resampledLengthRoundedUp (1000, 44100.0, 48000.0), 1089);
    EXPECT_EQ (resampledLengthRoundedUp (4800, 48000.0, 44100.0), 4410);
    EXPECT_EQ (resampledLengthRoundedUp (1, 48000.0, 8000.0), 1);
    EXPECT_EQ (resampledLengthRoundedUp (0, 48000.0, 8000.0), 0);
}

TEST (AudioResampler, KeepsATonesLevelAndTiming)
{
    // A 1 kHz sine at 48 kHz becomes the same sine at 44.1 kHz, without delay; 5 s are
    // converted in several pieces, which must join seamlessly.
    for (const int seconds : { 1, 5 })
    {
        SCOPED_TRACE (seconds);
        const auto source = test::makeBuffer (1, 48000 * seconds, [] (int, int frame)
        {
            return 0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * frame / 48000.0));
        });
        const auto length = resampledLengthRoundedUp (48000 * seconds, 48000.0, 44100.0);
        const auto converted = resampleBuffer (source, 48000.0, 44100.0, length);

        ASSERT_EQ (converted.getNumSamples(), 44100 * seconds);

        for (int frame = 1000; frame < 44100 * seconds - 1100; frame += 97)
            ASSERT_NEAR (converted.getSample (0, frame),
                         0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * frame / 44100.0)), 1.0e-3f)
                << frame;
    }
}
} // namespace
} // namespace teqo
