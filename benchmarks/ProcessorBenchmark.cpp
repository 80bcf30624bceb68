#include "cloud/AudioResampler.h"
#include "processor/PluginProcessor.h"
#include "processor/playback/BackingTrack.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "benchmarks/BenchmarkJuce.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <fstream>
#include <memory>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 128;
constexpr int fiveMinutesAt48k = 5 * 60 * 48000;

// Resident memory of this process in bytes.
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

juce::AudioBuffer<float> voiceLike (int samples)
{
    juce::AudioBuffer<float> audio (1, samples);
    juce::Random random (11);
    auto* data = audio.getWritePointer (0);
    for (int i = 0; i < samples; ++i)
        data[i] = 0.3f * std::sin ((float) i * 0.013f) + 0.02f * (random.nextFloat() - 0.5f);
    return audio;
}

// A processor as a host builds it while scanning: constructed and destroyed, never recording.
// Reports the resident memory each kept instance adds.
void processorConstruction (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    std::vector<std::unique_ptr<AudioPluginAudioProcessor>> kept;
    const auto before = residentBytes();

    for (auto _ : state)
        kept.push_back (teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false));

    state.counters["residentMiBPerInstance"] = (residentBytes() - before) / (double) kept.size() / (1024.0 * 1024.0);
    kept.clear();
}

BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond)->Iterations (20);

// The standalone callback while a take is captured: its time as a fraction of the block's
// real time (blockRealtimeFraction; 0.01 is one per cent of the block).
void callbackWhileCapturing (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (deviceRate, deviceBlock);
    processor->recordingLimitSeconds = 300;

    auto input = voiceLike (deviceBlock);
    juce::AudioBuffer<float> block (1, deviceBlock);
    juce::MidiBuffer midi;

    const auto startTake = [&]
    {
        processor->enableRecording (false, false);
        processor->prepareCaptureBuffer();
        processor->enableRecording (true, false);
    };
    startTake();

    for (auto _ : state)
    {
        block.copyFrom (0, 0, input, 0, 0, deviceBlock);
        processor->processBlock (block, midi);

        if (! processor->recordData.load())
        {
            state.PauseTiming();
            startTake();
            state.ResumeTiming();
        }
    }

    state.counters["blockRealtimeFraction"] = benchmark::Counter (deviceBlock / deviceRate,
                                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    processor->enableRecording (false, false);
}

BENCHMARK (callbackWhileCapturing)->Unit (benchmark::kMicrosecond);

// The first channel of the WAV file TEQO_CONVERT_BENCH_WAV names (convert-vs-sox.sh passes the
// take it gives sox), else a five-minute voice-like take.
juce::AudioBuffer<float> takeToConvert()
{
    if (const auto path = juce::SystemStats::getEnvironmentVariable ("TEQO_CONVERT_BENCH_WAV", {}); path.isNotEmpty())
    {
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path).createInputStream().release(), true));

        if (reader != nullptr)
        {
            juce::AudioBuffer<float> loaded (1, static_cast<int> (reader->lengthInSamples));
            reader->read (&loaded, 0, loaded.getNumSamples(), 0, true, false);
            return loaded;
        }
    }

    return voiceLike (fiveMinutesAt48k);
}

// A mono take converted from 48 kHz to 44.1 kHz (compare: convert-vs-sox.sh).
void convert48kTo44k (benchmark::State& state)
{
    const auto take = takeToConvert();

    for (auto _ : state)
    {
        auto converted = teqo::resampleBuffer (take, 48000.0, 44100.0, teqo::resampledLengthRoundedUp (take.getNumSamples(), 48000.0, 44100.0));
        benchmark::DoNotOptimize (converted.getReadPointer (0));
    }

    state.counters["audioSecondsPerSecond"] = benchmark::Counter (take.getNumSamples() / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (convert48kTo44k)->Unit (benchmark::kMillisecond);

// The upload render of a five-minute take at 48 kHz: timing render, conversion to 44.1 kHz
// and the 16-bit WAV bytes.
void uploadRender (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->prepareToPlay (deviceRate, 512);
    processor->recordBuffer = voiceLike (fiveMinutesAt48k);
    processor->recordBufferLen = fiveMinutesAt48k;
    auto* timing = processor->parameters.getParameter ("timing");
    timing->setValueNotifyingHost (timing->convertTo0to1 ((float) state.range (0)));

    for (auto _ : state)
    {
        juce::MemoryBlock bytes;
        if (! processor->dumpToMemoryBlock (bytes, 44100.0f, false, false))
        {
            state.SkipWithError ("The render failed.");
            break;
        }
        benchmark::DoNotOptimize (bytes.getData());
    }
}

BENCHMARK (uploadRender)->ArgName ("timingMs")->Arg (0)->Arg (25)->Unit (benchmark::kMillisecond);

// The standalone callback while the singer hears the monitor: live tuning on a sung note, the
// monitor's and the lane's reverb and echo, and the backing track. Its time as a fraction of
// the block's real time (blockRealtimeFraction; goal: below 0.01).
void callbackWhileMonitoring (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (deviceRate, deviceBlock);

    teqo::VocalLaneSettings lane;
    lane.reverb = 0.4f;
    lane.delay = 0.3f;
    processor->standaloneVocalLane.store (lane);
    processor->monitorTuningAmount = 1.0f;
    processor->monitorGeneration += 1;
    processor->monitorEnabled = true;
    processor->backingTrack = std::make_shared<teqo::test::RecordingBackingTrack> (deviceRate);
    processor->publishBackingPlayback();

    const auto sung = voiceLike (deviceBlock * 1000);
    juce::AudioBuffer<float> block (2, deviceBlock);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, sung, 0, position, deviceBlock);

        processor->processBlock (block, midi);
        position = (position + deviceBlock) % sung.getNumSamples();
    }

    state.counters["blockRealtimeFraction"] = benchmark::Counter (deviceBlock / deviceRate,
                                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    processor->releaseResources();
}

BENCHMARK (callbackWhileMonitoring)->Unit (benchmark::kMicrosecond);
} // namespace
