#include "standalone/analysis/LocalMusicAnalyser.h"
#include "standalone/analysis/SignalAnalysisModels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace teqo
{
namespace
{
using test::alwaysKeepGoing;

// The generated tracks run at 22050 Hz, the tempo model's own rate, and are made from a few
// seconds computed once and repeated. Each track carries a tempo and a key at once (noise-burst
// clicks over a chord progression), so that one analysis checks both; clicks of white noise
// have no pitch class of their own to tilt the key.
constexpr double modelRate = 22050.0;

juce::AudioBuffer<float> repeated (const std::vector<float>& cycle, double seconds)
{
    juce::AudioBuffer<float> track (1, (int) (modelRate * seconds));
    for (int i = 0; i < track.getNumSamples(); ++i)
        track.setSample (0, i, cycle[(std::size_t) i % cycle.size()]);
    return track;
}

// Chords of two seconds each, every note a tone with three harmonics, faded in and out, and a
// 5 ms burst of noise on every beat. The cycle holds whole bars of both.
juce::AudioBuffer<float> clicksOverChords (double bpm, const std::vector<std::vector<int>>& chords, double seconds)
{
    const auto chordLength = (std::size_t) modelRate * 2;
    const auto period = 60.0 / bpm * modelRate;
    const auto beats = (int) std::lround (16.0 * bpm / 60.0); // 16 s of beats, four bars of chords
    std::vector<float> cycle ((std::size_t) std::lround (beats * period), 0.0f);

    for (std::size_t i = 0; i < cycle.size(); ++i)
    {
        const auto c = (i / chordLength) % chords.size();
        const auto within = i % chordLength;
        const auto fade = std::min ({ 1.0, (double) within / 441.0, (double) (chordLength - within) / 441.0 });
        double value = 0.0;
        for (const auto note : chords[c])
        {
            const auto phase = juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (note - 69) / 12.0) * (double) i / modelRate;
            value += std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase);
        }
        cycle[i] = (float) (0.06 * fade * value);
    }

    juce::Random random (17);
    for (int beat = 0; beat < beats; ++beat)
    {
        const auto start = (std::size_t) std::lround (beat * period);
        for (std::size_t i = 0; i < 110 && start + i < cycle.size(); ++i)
            cycle[start + i] += 0.7f * std::exp ((float) i / -30.0f) * (random.nextFloat() * 2.0f - 1.0f);
    }

    return repeated (cycle, seconds);
}

// I IV V I in E major and i iv V i in D minor, roots in the bass.
const std::vector<std::vector<int>> eMajor { { 40, 52, 56, 59 }, { 45, 57, 61, 64 }, { 47, 59, 63, 66 }, { 40, 52, 56, 59 } };
const std::vector<std::vector<int>> dMinor { { 38, 50, 53, 57 }, { 43, 55, 58, 62 }, { 45, 57, 61, 64 }, { 38, 50, 53, 57 } };

LocalMusicAnalyser::Options platformModels (juce::File folder = juce::File (TEQO_ANALYSIS_MODELS))
{
    LocalMusicAnalyser::Options options;
    options.modelFolder = folder;
    options.plugIn = false;
    return options;
}

TEST (SignalAnalysisModels, FindTheTempoAndKeyOfNinetySeconds)
{
    const struct
    {
        const char* name;
        double bpm;
        const std::vector<std::vector<int>>& chords;
        int key;
        const char* scale;
    } cases[] = {
        { "96 bpm in E major", 96.0, eMajor, 4, "maj" },
        { "128 bpm in D minor", 128.0, dMinor, 2, "min" },
    };

    LocalMusicAnalyser analyser (platformModels());
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto result = analyser.analyse (clicksOverChords (row.bpm, row.chords, 90.0), modelRate, alwaysKeepGoing);
        EXPECT_NEAR (result.bpm, row.bpm, 0.5);
        EXPECT_GE (result.tempoConfidence, 0.78);
        EXPECT_EQ (result.key, row.key);
        EXPECT_EQ (result.scale, row.scale);
        EXPECT_TRUE (result.hasKeySuggestion());
        EXPECT_TRUE (result.notice.isEmpty());
    }
}

TEST (SignalAnalysisModels, WhiteNoiseHasNoTempo)
{
    juce::Random random (20240611);
    juce::AudioBuffer<float> noise (1, (int) modelRate * 30);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

    const auto result = LocalMusicAnalyser (platformModels()).analyse (noise, modelRate, alwaysKeepGoing);
    EXPECT_EQ (result.bpm, 0.0);
    EXPECT_EQ (result.tempoConfidence, 0.0);
}

TEST (SignalAnalysisModels, DamagedFilesGiveTheirNotices)
{
    const auto folder = juce::File::createTempFile ("models");
    ASSERT_TRUE (juce::File (TEQO_ANALYSIS_MODELS).copyDirectoryTo (folder));
    const auto track = clicksOverChords (120.0, eMajor, 7.0);

    // A changed description loads no model.
    ASSERT_TRUE (folder.getChildFile ("MusicalKeyCNN.mlmodelc").appendText ("extra: 1\n"));
    EXPECT_EQ (LocalMusicAnalyser (platformModels (folder)).analyse (track, modelRate, alwaysKeepGoing).notice, LocalMusicAnalyser::keyModelNotice);
    EXPECT_EQ (loadSignalAnalysisModel (folder.getChildFile ("MusicalKeyCNN.mlmodelc")), nullptr);
    EXPECT_NE (loadSignalAnalysisModel (folder.getChildFile ("BeatThisSmall0.mlmodelc")), nullptr);

    ASSERT_TRUE (folder.getChildFile ("BeatThisSmall0.mlmodelc").deleteFile());
    EXPECT_EQ (LocalMusicAnalyser (platformModels (folder)).analyse (track, modelRate, alwaysKeepGoing).notice, LocalMusicAnalyser::tempoModelNotice);

    ASSERT_TRUE (folder.getChildFile ("features.bin").replaceWithText ("TEQOMA01"));
    EXPECT_EQ (LocalMusicAnalyser (platformModels (folder)).analyse (track, modelRate, alwaysKeepGoing).notice, LocalMusicAnalyser::filesNotice);
    folder.deleteRecursively();
}

TEST (SignalAnalysisModels, ModelsAnswerOnlyTheirOwnInputAndOutput)
{
    const auto tempo = loadSignalAnalysisModel (juce::File (TEQO_ANALYSIS_MODELS).getChildFile ("BeatThisSmall0.mlmodelc"));
    const auto key = loadSignalAnalysisModel (juce::File (TEQO_ANALYSIS_MODELS).getChildFile ("MusicalKeyCNN.mlmodelc"));
    ASSERT_NE (tempo, nullptr);
    ASSERT_NE (key, nullptr);

    const std::vector<float> mel (1500 * 128, 0.0f);
    EXPECT_EQ (tempo->predict ("mel", { 1, 1500, 128 }, mel, "beats").size(), 1500u);
    EXPECT_TRUE (tempo->predict ("cqt", { 1, 1500, 128 }, mel, "beats").empty());
    EXPECT_TRUE (tempo->predict ("mel", { 1, 128, 1500 }, mel, "beats").empty());
    EXPECT_TRUE (tempo->predict ("mel", { 1, 1500, 128 }, mel, "keys").empty());

    const std::vector<float> cqt (105 * 10, 1.0f);
    EXPECT_EQ (key->predict ("cqt", { 1, 1, 105, 10 }, cqt, "keys").size(), 24u);
    EXPECT_TRUE (key->predict ("cqt", { 1, 1, 105, 11 }, cqt, "keys").empty());
    EXPECT_TRUE (key->predict ("mel", { 1, 1, 105, 10 }, cqt, "keys").empty());
}
} // namespace
} // namespace teqo
