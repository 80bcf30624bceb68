#include "standalone/tuning/SourceTuning.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
using test::alwaysKeepGoing;

// The renders run at 16 kHz, where the shifter is cheapest; the detector reads 60 to 1000 Hz.
constexpr double renderRate = 16000.0;

double hzOf (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
double noteOf (double hz) { return 12.0 * std::log2 (hz / 440.0) + 69.0; }

SourceTuningSettings settings (float amount, int key, const char* scale)
{
    SourceTuningSettings made;
    made.amount = amount;
    made.key = key;
    made.scale = scale;
    return made;
}

juce::AudioBuffer<float> noteTone (double note, double seconds, float level = 0.5f, int channels = 1)
{
    juce::AudioBuffer<float> buffer (channels, (int) (seconds * renderRate));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * hzOf (note) * i / renderRate));
    return buffer;
}

// A pitch track of F frames with the given pitch in every frame.
SourceTuning::PitchAnalysis track (std::vector<double> hz)
{
    SourceTuning::PitchAnalysis made;
    made.pitchHz = std::move (hz);
    return made;
}

// The sung note of the middle of a render, where the correction has settled.
double settledNote (const juce::AudioBuffer<float>& audio)
{
    const auto pitch = SourceTuning::analysePitch (audio, renderRate, alwaysKeepGoing, {});
    std::vector<double> notes;
    for (auto f = pitch->pitchHz.size() / 3; f < 2 * pitch->pitchHz.size() / 3; ++f)
        notes.push_back (noteOf (pitch->pitchHz[f]));
    std::sort (notes.begin(), notes.end());
    return notes[notes.size() / 2];
}

TEST (PitchCorrection, TargetsTheNearestNoteOfTheScale)
{
    const struct
    {
        const char* name;
        double sung;
        int key;
        const char* scale;
        double target;
    } cases[] = {
        { "60.3 in C major", 60.3, 0, "maj", 60.0 },
        { "60.9 in C major", 60.9, 0, "maj", 60.0 },
        { "61.1 in C major", 61.1, 0, "maj", 62.0 },
        { "an exact tie goes down", 61.0, 0, "maj", 60.0 },
        { "C sharp in D major stays", 61.0, 2, "maj", 61.0 },
        { "E flat in C minor stays", 63.2, 0, "min", 63.0 },
        { "E in C minor goes to E flat", 63.9, 0, "min", 63.0 },
        { "the key does not matter in chromatic", 64.4, 5, "chromatic", 64.0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto made = SourceTuning::correction (track (std::vector<double> (40, hzOf (row.sung))), settings (1.0f, row.key, row.scale), alwaysKeepGoing);
        ASSERT_TRUE (made.has_value());
        EXPECT_NEAR (made->semitones.back(), row.target - row.sung, 1.0e-4);
        EXPECT_EQ (made->voiced, std::vector<float> (40, 1.0f));
    }
}

TEST (PitchCorrection, KeepsItsTargetUntilAnotherNoteIsClearlyCloser)
{
    // A slow slide from 60 up to 61.3 in C major: the target stays C until D is more than 0.2
    // semitones closer, at 61.1 and above.
    std::vector<double> hz;
    for (int f = 0; f <= 130; ++f)
        hz.push_back (hzOf (60.0 + f * 0.01));
    const auto made = SourceTuning::correction (track (hz), settings (1.0f, 0, "maj"), alwaysKeepGoing);
    ASSERT_TRUE (made.has_value());

    // At amount 1 the correction follows within a frame or two; read it where it has settled.
    EXPECT_NEAR (made->semitones[105], 60.0 - 61.05, 0.02);
    EXPECT_NEAR (made->semitones[130], 62.0 - 61.3, 0.02);

    // An unvoiced frame forgets the target: at 61.07 the slide still holds C, a fresh choice
    // takes D.
    hz[106] = 0.0;
    const auto afresh = SourceTuning::correction (track (hz), settings (1.0f, 0, "maj"), alwaysKeepGoing);
    EXPECT_EQ (afresh->voiced[106], 0.0f);
    EXPECT_LT (made->semitones[109], 0.0f);
    EXPECT_GT (afresh->semitones[109], 0.0f);
}

TEST (PitchCorrection, StrengthAndSpeedFollowTheAmount)
{
    // 60.9 in C major wants -0.9 semitones; a frame is 10 ms.
    const std::vector<double> sung (60, hzOf (60.9));
    const auto full = SourceTuning::correction (track (sung), settings (1.0f, 0, "maj"), alwaysKeepGoing);
    const auto weak = SourceTuning::correction (track (sung), settings (0.1f, 0, "maj"), alwaysKeepGoing);

    EXPECT_NEAR (full->semitones[3], -0.9, 0.01);           // 8 ms time constant: settled in 40 ms
    EXPECT_NEAR (weak->semitones.back(), -0.09, 0.005);     // a tenth of the way
    EXPECT_LT (std::abs (weak->semitones[3]), 0.5 * 0.09f); // and slower: 116 ms time constant

    for (const auto amount : { 0.25f, 0.5f, 1.0f })
    {
        std::vector<double> notes;
        for (int f = 0; f < 400; ++f)
            notes.push_back (hzOf (55.0 + 0.03 * f));
        const auto made = SourceTuning::correction (track (notes), settings (amount, 3, "min"), alwaysKeepGoing);
        for (const auto value : made->semitones)
            EXPECT_LE (std::abs (value), 1.2f * amount + 1.0e-6f);
    }

    // Without a pitch the correction falls back within about 15 ms; above 1000 Hz at the retune
    // speed; both frames count as unvoiced.
    for (const auto gap : { 0.0, 1200.0 })
    {
        auto pitches = sung;
        std::fill (pitches.begin() + 30, pitches.end(), gap);
        const auto made = SourceTuning::correction (track (pitches), settings (0.5f, 0, "maj"), alwaysKeepGoing);
        EXPECT_EQ (made->voiced[40], 0.0f);
        EXPECT_NEAR (made->semitones[29], -0.45, 0.01);
        EXPECT_LT (std::abs (made->semitones[35]), gap == 0.0 ? 0.02f : 0.3f);
        EXPECT_GT (std::abs (made->semitones[35]), gap == 0.0 ? 0.0f : 0.1f);
    }
}

TEST (PitchCorrectionRender, PullsASungNoteToTheScale)
{
    const struct
    {
        const char* name;
        double sung;
        int key;
        const char* scale;
        float amount;
        double heard;
        bool exactPitch; // the pitch track is supplied: a detector never reads an exact tie
    } cases[] = {
        { "60.3 settles at C", 60.3, 0, "maj", 1.0f, 60.0, false },
        { "60.9 moves to C", 60.9, 0, "maj", 1.0f, 60.0, false },
        { "61.1 moves to D", 61.1, 0, "maj", 1.0f, 62.0, false },
        { "a tie moves down", 61.0, 0, "maj", 1.0f, 60.0, true },
        { "C sharp stays in D major", 61.0, 2, "maj", 1.0f, 61.0, false },
        { "half the amount, half the way", 60.9, 0, "maj", 0.5f, 60.45, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto source = noteTone (row.sung, 1.0);
        std::shared_ptr<SourceTuning::PitchAnalysis> exact;
        if (row.exactPitch)
        {
            exact = std::make_shared<SourceTuning::PitchAnalysis> (*SourceTuning::analysePitch (source, renderRate, alwaysKeepGoing, {}));
            std::fill (exact->pitchHz.begin(), exact->pitchHz.end(), hzOf (row.sung));
        }

        const auto tuned = SourceTuning::render (source, renderRate, settings (row.amount, row.key, row.scale), alwaysKeepGoing, exact, {});
        ASSERT_NE (tuned, nullptr);
        EXPECT_EQ (tuned->getNumChannels(), 1);
        EXPECT_EQ (tuned->getNumSamples(), source.getNumSamples());
        EXPECT_NEAR (settledNote (*tuned), row.heard, 0.1);
    }
}

TEST (PitchCorrectionRender, KeepsTheSourcesLengthAndStaysBelowTheCeiling)
{
    // A full-scale stereo source: mono out, of its length, never above 0.999.
    const auto loud = noteTone (60.5, 0.75, 1.0f, 2);
    const auto tuned = SourceTuning::render (loud, renderRate, settings (1.0f, 0, "maj"), alwaysKeepGoing, nullptr, {});
    ASSERT_NE (tuned, nullptr);
    EXPECT_EQ (tuned->getNumChannels(), 1);
    EXPECT_EQ (tuned->getNumSamples(), loud.getNumSamples());
    EXPECT_LE (tuned->getMagnitude (0, 0, tuned->getNumSamples()), 0.999f);
    EXPECT_GT (tuned->getMagnitude (0, 0, tuned->getNumSamples()), 0.9f);

    // Nothing voiced: the first channel as it was, peaks and all.
    juce::Random random (9);
    juce::AudioBuffer<float> quiet (2, 5000);
    for (int i = 0; i < quiet.getNumSamples(); ++i)
    {
        quiet.setSample (0, i, 3.0e-4f * (random.nextFloat() * 2.0f - 1.0f));
        quiet.setSample (1, i, 0.5f);
    }
    const auto unchanged = SourceTuning::render (quiet, renderRate, settings (1.0f, 0, "maj"), alwaysKeepGoing, nullptr, {});
    ASSERT_NE (unchanged, nullptr);
    ASSERT_EQ (unchanged->getNumChannels(), 1);
    EXPECT_TRUE (std::equal (quiet.getReadPointer (0), quiet.getReadPointer (0) + 5000, unchanged->getReadPointer (0)));

    // A NaN in the first channel makes no audio; in the second it changes nothing.
    auto nanFirst = noteTone (60.5, 0.5, 0.5f, 2);
    nanFirst.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    auto nanSecond = noteTone (60.5, 0.5, 0.5f, 2);
    nanSecond.setSample (1, 10, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (SourceTuning::render (nanFirst, renderRate, settings (1.0f, 0, "maj"), alwaysKeepGoing, nullptr, {}), nullptr);
    EXPECT_NE (SourceTuning::render (nanSecond, renderRate, settings (1.0f, 0, "maj"), alwaysKeepGoing, nullptr, {}), nullptr);
}

TEST (PitchCorrectionRender, ASuppliedPitchStepReachesTheOutputOnTime)
{
    // The source sings C throughout; the supplied pitch track says C up to frame 50 and 60.9
    // after it, so the correction steps to -0.9 semitones there.
    const auto source = noteTone (60.0, 1.0);
    auto supplied = std::make_shared<SourceTuning::PitchAnalysis> (*SourceTuning::analysePitch (source, renderRate, alwaysKeepGoing, {}));
    constexpr std::size_t step = 50;
    for (std::size_t f = 0; f < supplied->pitchHz.size(); ++f)
        supplied->pitchHz[f] = hzOf (f < step ? 60.0 : 60.9);

    const auto tuned = SourceTuning::render (source, renderRate, settings (1.0f, 0, "maj"), alwaysKeepGoing, supplied, {});
    ASSERT_NE (tuned, nullptr);
    const auto heard = SourceTuning::analysePitch (*tuned, renderRate, alwaysKeepGoing, {});

    // The frame where the heard pitch has gone half the step: within 30 ms of the step's frame.
    std::size_t halfway = 10;
    while (halfway < heard->pitchHz.size() && noteOf (heard->pitchHz[halfway]) > 59.55)
        ++halfway;
    EXPECT_LE (std::abs ((double) halfway - (double) step), 3.0);
    EXPECT_NEAR (noteOf (heard->pitchHz[step + 20]), 59.1, 0.1);

    // A pitch track of another source is not used: this one is analysed afresh.
    auto foreign = std::make_shared<SourceTuning::PitchAnalysis> (*supplied);
    foreign->sampleCount -= 1;
    const auto afresh = SourceTuning::render (source, renderRate, settings (1.0f, 0, "maj"), alwaysKeepGoing, foreign, {});
    EXPECT_NEAR (settledNote (*afresh), 60.0, 0.1);
}

TEST (PitchCorrectionRender, StopsAtEveryKindOfCheckpointAndReportsProgress)
{
    const auto source = noteTone (60.4, 0.5);
    int checkpoints = 0;
    std::vector<float> progress;
    ASSERT_NE (SourceTuning::render (source, renderRate, settings (1.0f, 0, "maj"), [&checkpoints] { return ++checkpoints > 0; }, nullptr,
                                     [&progress] (float value) { progress.push_back (value); }),
               nullptr);
    EXPECT_EQ (progress.front(), 0.0f);
    EXPECT_EQ (progress.back(), 1.0f);
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
    EXPECT_TRUE (std::any_of (progress.begin(), progress.end(), [] (float value) { return value > 0.29f && value < 0.31f; }));

    // The analysis, the curve, the shifter blocks and the mix each stop the render; so does the
    // very last checkpoint.
    const auto frames = (int) SourceTuning::analysePitch (source, renderRate, alwaysKeepGoing, {})->pitchHz.size();
    for (const auto stopAt : { 2, frames + 4, 2 * frames + 6, checkpoints - 1, checkpoints })
    {
        int asked = 0;
        EXPECT_EQ (SourceTuning::render (source, renderRate, settings (1.0f, 0, "maj"), [&asked, stopAt] { return ++asked < stopAt; }, nullptr, {}), nullptr)
            << stopAt << " of " << checkpoints;
    }
}
} // namespace
} // namespace teqo
