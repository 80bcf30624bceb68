#include "benchmarks/BenchmarkAudio.h"
#include "standalone/tuning/SourceTuning.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double takeRate = 48000.0;
constexpr int takeSeconds = 300;
const std::function<bool()> always = [] { return true; };

// A 5-minute mono take at 48 kHz: a sung-like tone with harmonics and vibrato, a new (slightly
// off) note every 4 s, each followed by a second of silence.
juce::AudioBuffer<float> makeTake()
{
    constexpr double notes[] { 57.3, 59.8, 61.2, 62.9, 64.4, 60.6 };
    juce::AudioBuffer<float> take (1, (int) takeRate * takeSeconds);
    double phase = 0.0;

    for (int i = 0; i < take.getNumSamples(); ++i)
    {
        const auto t = i / takeRate;
        const auto phrase = (int) (t / 4.0);
        const auto within = t - phrase * 4.0;
        const auto level = within < 3.0 ? std::min ({ 1.0, within / 0.02, (3.0 - within) / 0.02 }) : 0.0;
        const auto note = notes[phrase % 6] + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t);
        phase += juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / takeRate;
        const auto tone = std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.3 * std::sin (3.0 * phase) + 0.15 * std::sin (4.0 * phase);
        take.setSample (0, i, (float) (0.35 * level * tone));
    }

    return take;
}

// The take with its rate, or the WAV file TEQO_TUNING_BENCH_WAV names
// (benchmarks/tuning-vs-rubberband.sh passes the one it gives the tool).
const std::pair<juce::AudioBuffer<float>, double>& take()
{
    static const auto made = []
    {
        auto loaded = teqo::benchmark::wavFromEnvironment ("TEQO_TUNING_BENCH_WAV");
        return loaded.has_value() ? std::move (*loaded) : std::pair { makeTake(), takeRate };
    }();
    return made;
}

teqo::SourceTuningSettings settings()
{
    teqo::SourceTuningSettings made;
    made.amount = 0.8f;
    made.key = 0;
    made.scale = "maj";
    return made;
}

void reportRealTimeFactor (benchmark::State& state, const juce::AudioBuffer<float>& audio, double rate)
{
    // Seconds of audio per second of work: above 1 is faster than real time.
    state.counters["realTimeFactor"] = benchmark::Counter ((double) audio.getNumSamples() / rate * (double) state.iterations(),
                                                           benchmark::Counter::kIsRate);
}

// The pitch track of the whole take.
void sourcePitchAnalysis (benchmark::State& state)
{
    const auto& [audio, rate] = take();
    for (auto _ : state)
        benchmark::DoNotOptimize (teqo::SourceTuning::analysePitch (audio, rate, always, {}));
    reportRealTimeFactor (state, audio, rate);
}

// The whole render of the take: pitch track, correction and pitch shifting. With
// TEQO_TUNING_BENCH_PITCHMAP set, the correction curve is first written there as a pitch map
// (source sample frame and semitones a line) for the rubberband tool.
void sourceTuningRender (benchmark::State& state)
{
    const auto& [audio, rate] = take();

    if (const auto path = juce::SystemStats::getEnvironmentVariable ("TEQO_TUNING_BENCH_PITCHMAP", {}); path.isNotEmpty())
    {
        const auto pitch = teqo::SourceTuning::analysePitch (audio, rate, always, {});
        const auto curve = teqo::SourceTuning::correction (*pitch, settings(), always);
        juce::String map;
        for (std::size_t f = 0; f < curve->semitones.size(); ++f)
            if (const auto frame = (long long) std::llround ((double) f * rate / 100.0); frame < audio.getNumSamples())
                map << juce::String (frame) << " " << juce::String (curve->semitones[f], 4) << "\n";
        juce::File (path).replaceWithText (map);
    }

    for (auto _ : state)
    {
        const auto tuned = teqo::SourceTuning::render (audio, rate, settings(), always, nullptr, {});
        if (tuned == nullptr)
        {
            state.SkipWithError ("The take could not be tuned.");
            break;
        }
        benchmark::DoNotOptimize (tuned->getReadPointer (0));
    }
    reportRealTimeFactor (state, audio, rate);
}

BENCHMARK (sourcePitchAnalysis)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sourceTuningRender)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace
