#include "tests/processor/CaptureTestSupport.h"
#include "tests/support/SimulatedAraHost.h"
#include "benchmarks/BenchmarkJuce.h"

#include <benchmark/benchmark.h>

namespace
{
// One 512-sample stereo block of a bound processor whose playback renderer plays 8 overlapping
// regions with published results (48 kHz), blended half way.
void rendererBlockOverEightPublishedRegions (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    constexpr double rate = 48000.0;
    teqo::test::SimulatedAraHost host;
    auto& modification = host.addModification (host.addSource (rate, 80.0, 2));
    auto& track = host.addSequence (0);
    std::vector<teqo::ara::PlaybackRegion*> regions;

    for (int i = 0; i < 8; ++i)
        regions.push_back (&host.addRegion (modification, i * 10.0, 10.0, 0.0, &track));

    auto& processor = host.bindProcessor (rate);
    processor.getPlaybackRenderer()->setPlaybackRegions (regions);

    for (auto* region : regions)
        host.publish (*region, teqo::test::SimulatedAraHost::levelClip (*region, rate, 0.1f, 0.3f, 0.5f));

    teqo::test::FakePlayHead playHead;
    teqo::test::HostStep step;
    step.samples = (std::int64_t) (5.0 * rate);
    playHead.position = step.toPosition();
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    processor.setPlayHead (nullptr);
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (rendererBlockOverEightPublishedRegions)->Unit (benchmark::kMicrosecond);
} // namespace
