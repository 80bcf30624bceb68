#include "processor/capture/SourceRegisterAnalysis.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double takeRate = 48000.0;
constexpr int takeSeconds = 600;

// A 10-minute mono 24-bit take at 48 kHz on disk (a stereo one of that length is over the
// analysis's size bound): a sung-like tone with vibrato and harmonics, written once per run
// to a temporary file.
const juce::File& takeFile()
{
    static const juce::TemporaryFile temporary (".wav");
    static const auto written = []
    {
        const auto& file = temporary.getFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), takeRate, 1, 24, {}, 0));

        if (writer == nullptr)
            return false;

        constexpr int block = 48000;
        juce::AudioBuffer<float> audio (1, block);

        for (int second = 0; second < takeSeconds; ++second)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto t = second + i / takeRate;
                const auto pitch = 180.0 * (1.0 + 0.02 * std::sin (juce::MathConstants<double>::twoPi * 5.0 * t));
                const auto phase = juce::MathConstants<double>::twoPi * pitch * t;
                const auto sample = (float) (0.4 * std::sin (phase) + 0.15 * std::sin (2.0 * phase));
                audio.setSample (0, i, sample);
            }

            writer->writeFromAudioSampleBuffer (audio, 0, block);
        }

        return true;
    }();

    jassertquiet (written);
    return temporary.getFile();
}

// One whole analysis of the take as the worker runs it: open, read the windows, detect, profile.
void sourceRegisterOfATenMinuteTake (benchmark::State& state)
{
    const auto& file = takeFile();

    for (auto _ : state)
    {
        teqo::VocalRegisterDetector detector;
        teqo::SourceRegisterAnalysis::analyseFile (file, detector, {});
        const auto profile = detector.profile();
        benchmark::DoNotOptimize (profile.medianHz);

        if (detector.frames != 8 * 47)
        {
            state.SkipWithError ("the take was not analysed");
            break;
        }
    }
}

BENCHMARK (sourceRegisterOfATenMinuteTake)->Unit (benchmark::kMillisecond);
} // namespace
