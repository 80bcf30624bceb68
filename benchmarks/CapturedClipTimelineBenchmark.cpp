#include "tests/processor/timeline/TimelineTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 128;

void startJuce()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

// The plug-in's render of its takes over the host's audio: eight clips of two seconds with
// their results, one block of 128 frames at 48 kHz per iteration as the host plays through
// them. Its time as a fraction of the block's real time (blockRealtimeFraction).
void timelineRenderOverEightClips (benchmark::State& state)
{
    startJuce();
    auto processor = teqo::test::timelineOwner (Wrapper::wrapperType_VST3, deviceRate);

    for (int take = 0; take < 8; ++take)
        teqo::test::recordTake (*processor, take * 2.0, 2.0, 0.1f, 0.4f).blend = 0.5f;

    auto& timeline = teqo::test::timelineOf (*processor);
    processor->beginWorkspaceSource (false, false); // every clip at its own blend
    timeline.publishAudio();

    juce::AudioBuffer<float> block (2, deviceBlock);
    constexpr std::int64_t end = (std::int64_t) (16.0 * deviceRate);
    std::int64_t position = 0;

    for (auto _ : state)
    {
        juce::AudioPlayHead::PositionInfo host;
        host.setTimeInSamples (position);
        timeline.render (block, host);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position = (position + deviceBlock) % end;
    }

    state.counters["blockRealtimeFraction"] = benchmark::Counter (deviceBlock / deviceRate,
                                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Storing the active take when nothing changed, as the views do 60 times a second: the state
// blob is written again, the audio is not copied. Its time against the 16.7 ms of a frame
// (frameFraction).
void saveActiveWithNothingChanged (benchmark::State& state)
{
    startJuce();
    auto processor = teqo::test::timelineOwner (Wrapper::wrapperType_Standalone, deviceRate);
    teqo::test::recordTake (*processor, 0.0, 30.0, 0.1f, 0.4f);
    auto& timeline = teqo::test::timelineOf (*processor);

    for (auto _ : state)
        timeline.saveActive();

    state.counters["frameFraction"] = benchmark::Counter (1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK (timelineRenderOverEightClips)->Unit (benchmark::kMicrosecond);
BENCHMARK (saveActiveWithNothingChanged)->Unit (benchmark::kMicrosecond);
} // namespace
