#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "benchmarks/BenchmarkJuce.h"

#include <benchmark/benchmark.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 128;

// The plug-in's render of its takes over the host's audio: eight clips of two seconds with
// their results, one block of 128 frames at 48 kHz per iteration as the host plays through
// them. Its time as a fraction of the block's real time (blockRealtimeFraction).
void timelineRenderOverEightClips (benchmark::State& state)
{
    teqo::benchmark::startJuce();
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
    teqo::benchmark::startJuce();
    auto processor = teqo::test::timelineOwner (Wrapper::wrapperType_Standalone, deviceRate);
    teqo::test::recordTake (*processor, 0.0, 30.0, 0.1f, 0.4f);
    auto& timeline = teqo::test::timelineOf (*processor);

    for (auto _ : state)
        timeline.saveActive();

    state.counters["frameFraction"] = benchmark::Counter (1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A session of 100 takes of two seconds, each with its audio in files of its own, as a saved
// "capturedClips" tree.
juce::ValueTree savedHundredTakes()
{
    auto source = teqo::test::timelineOwner (Wrapper::wrapperType_Standalone, deviceRate);
    auto& timeline = teqo::test::timelineOf (*source);

    for (int take = 0; take < 100; ++take)
        timeline.materialise (teqo::test::recordTake (*source, take * 2.0, 2.0, 0.1f));

    juce::MemoryBlock blob;
    source->getStateInformation (blob);
    return teqo::test::stateOf (blob).getChildWithName ("capturedClips").createCopy();
}

// Loading a saved session of 100 takes into a fresh timeline: every take's state goes through
// a worker processor of its own and its audio is read back. The fresh processor is made and
// destroyed outside the measured time.
void restoreHundredTakes (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    const auto saved = savedHundredTakes();

    if (saved.getNumChildren() != 100)
    {
        state.SkipWithError ("the saved session does not hold 100 takes");
        return;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        auto target = teqo::test::timelineOwner (Wrapper::wrapperType_Standalone, deviceRate);
        auto& timeline = teqo::test::timelineOf (*target);
        state.ResumeTiming();

        timeline.restoreClips (saved);
        benchmark::DoNotOptimize (timeline.clips().size());

        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }

    state.counters["clips"] = 100;
}

// The timeline's 100 ms step while 20 takes each have a worker whose cloud job runs: every
// worker gets the account access, its jobs reach the page, the active take's status is
// mirrored. Its time against the step's 100 ms (tickFraction).
void tickWithTwentyBusyWorkers (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    auto processor = teqo::test::timelineOwner (Wrapper::wrapperType_Standalone, deviceRate);
    auto& timeline = teqo::test::timelineOf (*processor);

    for (int take = 0; take < 20; ++take)
    {
        auto& clip = teqo::test::recordTake (*processor, take * 2.0, 2.0, 0.1f);
        teqo::test::startClipJob (timeline, clip, "job-" + juce::String (take), 0.1f);
    }

    for (auto _ : state)
        timeline.tick();

    int workers = 0;
    for (const auto& clip : timeline.clips())
        workers += clip->worker != nullptr ? 1 : 0;

    if (workers != 20)
        state.SkipWithError ("the tick let busy workers go");

    state.counters["tickFraction"] = benchmark::Counter (0.1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK (timelineRenderOverEightClips)->Unit (benchmark::kMicrosecond);
BENCHMARK (restoreHundredTakes)->Unit (benchmark::kMillisecond);
BENCHMARK (tickWithTwentyBusyWorkers)->Unit (benchmark::kMicrosecond);
BENCHMARK (saveActiveWithNothingChanged)->Unit (benchmark::kMicrosecond);
} // namespace
