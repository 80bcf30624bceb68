#include "benchmarks/BenchmarkAudio.h"
#include "standalone/analysis/LocalMusicAnalyser.h"
#include "standalone/analysis/MusicAnalysisFeatures.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <utility>

namespace
{
constexpr double trackRate = 44100.0;
constexpr int trackSeconds = 300;
constexpr double trackBpm = 118.0;
const std::function<bool()> always = [] { return true; };

// Eight bars of a band at 118 bpm in A minor: a kick on every beat, a noise snare on two and
// four, a triad a bar (Am F C G, twice) with harmonics. Repeated for 5 minutes, stereo.
juce::AudioBuffer<float> makeTrack()
{
    const auto beat = 60.0 / trackBpm * trackRate;
    const auto cycleLength = (int) std::lround (32 * beat);
    const std::vector<std::vector<int>> chords { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } };
    juce::AudioBuffer<float> cycle (1, cycleLength);
    cycle.clear();
    juce::Random random (3);

    for (int i = 0; i < cycleLength; ++i)
    {
        const auto beatIndex = (int) (i / beat);
        const auto sinceBeat = (i - beatIndex * beat) / trackRate;
        const auto& chord = chords[(std::size_t) ((beatIndex / 4) % 4)];
        double value = 0.0;

        for (const auto note : chord)
        {
            const auto phase = juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (note - 69) / 12.0) * i / trackRate;
            value += 0.06 * (std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase));
        }

        value += 0.6 * std::exp (-sinceBeat * 30.0) * std::sin (juce::MathConstants<double>::twoPi * 60.0 * sinceBeat);
        if (beatIndex % 2 == 1)
            value += 0.3 * std::exp (-sinceBeat * 40.0) * (random.nextDouble() * 2.0 - 1.0);

        cycle.setSample (0, i, (float) value);
    }

    juce::AudioBuffer<float> track (2, (int) trackRate * trackSeconds);
    for (int start = 0; start < track.getNumSamples(); start += cycleLength)
        for (int c = 0; c < 2; ++c)
            track.copyFrom (c, start, cycle, 0, 0, std::min (cycleLength, track.getNumSamples() - start));
    return track;
}

// The track, or the WAV file TEQO_BACKING_BENCH_WAV names (benchmarks/tempo-vs-aubio.sh passes
// the one it gives aubio), with its rate.
const std::pair<juce::AudioBuffer<float>, double>& track()
{
    static const auto made = []
    {
        auto loaded = teqo::benchmark::wavFromEnvironment ("TEQO_BACKING_BENCH_WAV");
        return loaded.has_value() ? std::move (*loaded) : std::pair { makeTrack(), trackRate };
    }();
    return made;
}

teqo::LocalMusicAnalyser::Options platformModels()
{
    teqo::LocalMusicAnalyser::Options options;
    options.modelFolder = juce::File (TEQO_ANALYSIS_MODELS);
    options.plugIn = false;
    return options;
}

// The whole tempo and key analysis of a 5-minute backing track, by a fresh analyser each time
// (as each loader thread makes its own), reporting the tempo and key it found.
void backingTrackAnalysis (benchmark::State& state)
{
    const auto& [audio, rate] = track();
    teqo::BackingTrackAnalysis result;

    for (auto _ : state)
    {
        teqo::LocalMusicAnalyser analyser (platformModels());
        result = analyser.analyse (audio, rate, always);
        // Through a constant: the library's read-write form may clobber a double in a register.
        benchmark::DoNotOptimize (std::as_const (result.bpm));
    }

    if (result.notice.isNotEmpty())
        state.SkipWithError (result.notice.toRawUTF8());
    state.counters["bpm"] = result.bpm;
    state.counters["tempoConfidence"] = result.tempoConfidence;
    state.counters["key"] = result.key;
    state.counters["minor"] = result.scale == "min" ? 1.0 : 0.0;
}

// The constant-Q spectrogram of a 120 s window at 44100 Hz, the longest the key analysis takes.
void constantQ120Seconds (benchmark::State& state)
{
    teqo::MusicAnalysisFeatures features;
    if (teqo::MusicAnalysisFeatures::read (juce::File (TEQO_ANALYSIS_MODELS).getChildFile ("features.bin"), features).failed())
    {
        state.SkipWithError ("The analysis model folder is missing.");
        return;
    }

    const auto& [audio, rate] = track();
    const auto window = teqo::MusicAnalysisFeatures::resample (teqo::MusicAnalysisFeatures::mono (audio, 0, (int) (120 * rate)), rate, 44100.0);
    int frames = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (features.cqt (window, frames, always));
    state.counters["frames"] = frames;
}

BENCHMARK (backingTrackAnalysis)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (constantQ120Seconds)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
