#include "standalone/analysis/LocalMusicAnalyser.h"
#include "standalone/analysis/SignalAnalysisModels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace teqo
{
namespace
{
// The generated tracks run at 22050 Hz, the tempo model's own rate, and their 90 s are made
// from a few seconds computed once and repeated, which keeps the tests fast in every build.
constexpr double rate = 22050.0;
constexpr int trackSeconds = 90;
const std::function<bool()> always = [] { return true; };

juce::AudioBuffer<float> repeated (const juce::AudioBuffer<float>& cycle, int seconds)
{
    juce::AudioBuffer<float> track (1, (int) rate * seconds);
    for (int start = 0; start < track.getNumSamples(); start += cycle.getNumSamples())
        track.copyFrom (0, start, cycle, 0, 0, std::min (cycle.getNumSamples(), track.getNumSamples() - start));
    return track;
}

// Short decaying 2 kHz bursts on every beat. Four bars make one cycle, so that 60 / bpm need
// not divide a whole number of samples.
juce::AudioBuffer<float> clickTrack (double bpm)
{
    const auto period = 60.0 / bpm * rate;
    juce::AudioBuffer<float> cycle (1, (int) std::lround (16 * period));
    cycle.clear();
    for (int beat = 0; beat < 16; ++beat)
    {
        const auto start = (int) std::lround (beat * period);
        for (int i = 0; i < 220 && start + i < cycle.getNumSamples(); ++i)
            cycle.setSample (0, start + i, 0.8f * std::exp (-i / 40.0f) * (float) std::sin (juce::MathConstants<double>::twoPi * 2000.0 * i / rate));
    }
    return repeated (cycle, trackSeconds);
}

// Chords of two seconds each, every note a tone with three harmonics, faded in and out.
juce::AudioBuffer<float> progression (const std::vector<std::vector<int>>& chords)
{
    const auto chordLength = (int) rate * 2;
    juce::AudioBuffer<float> cycle (1, chordLength * (int) chords.size());
    cycle.clear();
    for (std::size_t c = 0; c < chords.size(); ++c)
    {
        for (const auto note : chords[c])
        {
            const auto hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            for (int i = 0; i < chordLength; ++i)
            {
                const auto fade = std::min ({ 1.0, i / 441.0, (chordLength - i) / 441.0 });
                const auto phase = juce::MathConstants<double>::twoPi * hz * i / rate;
                const auto value = std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase);
                cycle.addSample (0, (int) c * chordLength + i, (float) (0.08 * fade * value));
            }
        }
    }
    return repeated (cycle, trackSeconds);
}

juce::AudioBuffer<float> whiteNoise()
{
    juce::Random random (20240611);
    juce::AudioBuffer<float> track (1, (int) rate * trackSeconds);
    for (int i = 0; i < track.getNumSamples(); ++i)
        track.setSample (0, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
    return track;
}

LocalMusicAnalyser::Options platformModels (juce::File folder = juce::File (TEQO_ANALYSIS_MODELS))
{
    LocalMusicAnalyser::Options options;
    options.modelFolder = folder;
    options.plugIn = false;
    return options;
}

TEST (SignalAnalysisModels, FindTheTempoOfAClickTrack)
{
    LocalMusicAnalyser analyser (platformModels());
    for (const auto bpm : { 96.0, 128.0 })
    {
        SCOPED_TRACE (bpm);
        const auto result = analyser.analyse (clickTrack (bpm), rate, always);
        EXPECT_NEAR (result.bpm, bpm, 0.5);
        EXPECT_GE (result.tempoConfidence, 0.78);
        EXPECT_TRUE (result.notice.isEmpty());
    }
}

TEST (SignalAnalysisModels, FindTheKeyOfAChordProgression)
{
    const struct
    {
        const char* name;
        std::vector<std::vector<int>> chords;
        int key;
        const char* scale;
    } cases[] = {
        // I IV V I with the root in the bass.
        { "E major", { { 40, 52, 56, 59 }, { 45, 57, 61, 64 }, { 47, 59, 63, 66 }, { 40, 52, 56, 59 } }, 4, "maj" },
        // i iv V i.
        { "D minor", { { 38, 50, 53, 57 }, { 43, 55, 58, 62 }, { 45, 57, 61, 64 }, { 38, 50, 53, 57 } }, 2, "min" },
    };

    LocalMusicAnalyser analyser (platformModels());
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto result = analyser.analyse (progression (row.chords), rate, always);
        EXPECT_EQ (result.key, row.key);
        EXPECT_EQ (result.scale, row.scale);
        EXPECT_TRUE (result.hasKeySuggestion());
        EXPECT_TRUE (result.notice.isEmpty());
    }
}

TEST (SignalAnalysisModels, WhiteNoiseHasNoTempo)
{
    LocalMusicAnalyser analyser (platformModels());
    const auto result = analyser.analyse (whiteNoise(), rate, always);
    EXPECT_EQ (result.bpm, 0.0);
    EXPECT_EQ (result.tempoConfidence, 0.0);
}

TEST (SignalAnalysisModels, DamagedFilesGiveTheirNotices)
{
    const auto folder = juce::File::createTempFile ("models");
    ASSERT_TRUE (juce::File (TEQO_ANALYSIS_MODELS).copyDirectoryTo (folder));
    const auto track = clickTrack (120.0);

    // A changed description loads no model.
    ASSERT_TRUE (folder.getChildFile ("MusicalKeyCNN.mlmodelc").appendText ("extra: 1\n"));
    EXPECT_EQ (LocalMusicAnalyser (platformModels (folder)).analyse (track, rate, always).notice, LocalMusicAnalyser::keyModelNotice);
    EXPECT_EQ (loadSignalAnalysisModel (folder.getChildFile ("MusicalKeyCNN.mlmodelc")), nullptr);
    EXPECT_NE (loadSignalAnalysisModel (folder.getChildFile ("BeatThisSmall0.mlmodelc")), nullptr);

    ASSERT_TRUE (folder.getChildFile ("BeatThisSmall0.mlmodelc").deleteFile());
    EXPECT_EQ (LocalMusicAnalyser (platformModels (folder)).analyse (track, rate, always).notice, LocalMusicAnalyser::tempoModelNotice);

    ASSERT_TRUE (folder.getChildFile ("features.bin").replaceWithText ("TEQOMA01"));
    EXPECT_EQ (LocalMusicAnalyser (platformModels (folder)).analyse (track, rate, always).notice, LocalMusicAnalyser::filesNotice);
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
