#include "cloud/JobUpload.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double takeRate = 44100.0;
constexpr int takeSeconds = 300;

// A 5-minute stereo take: a sung-like tone with vibrato and harmonics plus a little noise, so the
// encoder has real work. TEQO_UPLOAD_BENCH_WAV names a WAV file to use instead
// (benchmarks/flac-vs-cli.sh passes the file it gives the flac command).
juce::AudioBuffer<float> renderedTake()
{
    if (const auto path = juce::SystemStats::getEnvironmentVariable ("TEQO_UPLOAD_BENCH_WAV", {}); path.isNotEmpty())
    {
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path).createInputStream().release(), true));

        if (reader != nullptr)
        {
            juce::AudioBuffer<float> loaded (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            reader->read (&loaded, 0, loaded.getNumSamples(), 0, true, true);
            return loaded;
        }
    }

    juce::Random random (42);
    juce::AudioBuffer<float> take (2, static_cast<int> (takeRate) * takeSeconds);

    for (int i = 0; i < take.getNumSamples(); ++i)
    {
        const auto t = i / takeRate;
        const auto pitch = 220.0 * (1.0 + 0.01 * std::sin (juce::MathConstants<double>::twoPi * 5.0 * t));
        const auto phase = juce::MathConstants<double>::twoPi * pitch * t;
        const auto tone = 0.4 * std::sin (phase) + 0.15 * std::sin (2.0 * phase) + 0.05 * std::sin (3.0 * phase);
        const auto left = static_cast<float> (tone) + 0.01f * (random.nextFloat() - 0.5f);
        take.setSample (0, i, left);
        take.setSample (1, i, 0.9f * left + 0.01f * (random.nextFloat() - 0.5f));
    }

    return take;
}

const juce::AudioBuffer<float>& take()
{
    static const auto rendered = renderedTake();
    return rendered;
}

// The clip's WAV bytes as the processor hands them to the job thread: 16-bit PCM at 44100 Hz.
juce::MemoryBlock clipWav (const juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream, takeRate, static_cast<unsigned int> (audio.getNumChannels()), 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return bytes;
}

// The whole upload preparation of a 5-minute take: the rendered audio written as WAV, then
// encoded as FLAC.
void uploadPreparation (benchmark::State& state)
{
    const auto& audio = take();

    for (auto _ : state)
    {
        const auto wav = clipWav (audio);
        juce::MemoryBlock flac;

        if (! teqo::encodeUploadFlac (wav, flac))
        {
            state.SkipWithError ("The take could not be encoded.");
            break;
        }

        benchmark::DoNotOptimize (flac.getData());
    }
}

// The FLAC encoding alone, the part that the flac command does too.
void flacEncoding (benchmark::State& state)
{
    const auto wav = clipWav (take());
    juce::MemoryBlock flac;

    for (auto _ : state)
    {
        if (! teqo::encodeUploadFlac (wav, flac))
        {
            state.SkipWithError ("The take could not be encoded.");
            break;
        }

        benchmark::DoNotOptimize (flac.getData());
    }

    state.counters["flacBytes"] = static_cast<double> (flac.getSize());
}

BENCHMARK (uploadPreparation)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (flacEncoding)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
