#include "cloud/VocalPreviewAudio.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A full record buffer: 5,000,000 stereo samples at 44.1 kHz, silent for the first minute,
// so the region search walks far before it finds the singing.
void previewRegionOfAFullTake (benchmark::State& state)
{
    constexpr int frames = 5'000'000;
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> take (2, frames);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            take.setSample (channel, i, i < 60 * 44100 ? 0.0f : 0.3f * (float) std::sin (0.06 * i + channel));

    for (auto _ : state)
    {
        double start = 0.0;
        auto region = teqo::previewRegion (take, frames, rate, 3.0, start);
        benchmark::DoNotOptimize (region.getReadPointer (0));
        benchmark::DoNotOptimize (start);
    }
}
BENCHMARK (previewRegionOfAFullTake)->Unit (benchmark::kMillisecond);
} // namespace
