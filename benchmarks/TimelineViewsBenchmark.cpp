#include "editor/ClipTimelineComponent.h"
#include "processor/timeline/TimelineExportJob.h"
#include "processor/timeline/TimelineSnapshot.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "benchmarks/BenchmarkJuce.h"

#include <benchmark/benchmark.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// A standalone timeline of 200 takes of a second each, half a second apart.
std::unique_ptr<AudioPluginAudioProcessor> twoHundredTakes()
{
    teqo::benchmark::startJuce();
    auto processor = teqo::test::timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);

    for (int take = 0; take < 200; ++take)
        teqo::test::recordTake (*processor, take * 1.5, 1.0, 0.1f);

    return processor;
}

// The snapshot the clip timeline view takes 60 times a second, over 200 takes. Its time against
// the 16.7 ms of a frame (frameFraction).
void snapshotOverTwoHundredTakes (benchmark::State& state)
{
    auto processor = twoHundredTakes();

    for (auto _ : state)
    {
        auto snapshot = processor->araTimelineSnapshot();
        benchmark::DoNotOptimize (snapshot.clips.data());
    }

    state.counters["frameFraction"] = benchmark::Counter (1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The snapshot with one ten-minute take, the owner's active one, which each frame stores again.
// Its time against a frame (frameFraction).
void snapshotWithATenMinuteTakeActive (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    auto processor = teqo::test::timelineOwner (Wrapper::wrapperType_Standalone, 48000.0);
    teqo::test::recordTake (*processor, 0.0, 600.0, 0.1f);
    processor->araTimelineSnapshot();

    for (auto _ : state)
    {
        auto snapshot = processor->araTimelineSnapshot();
        benchmark::DoNotOptimize (snapshot.clips.data());
    }

    state.counters["frameFraction"] = benchmark::Counter (1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the clip timeline view does each of its 60 frames a second over 200 takes with their
// thumbnails: a new snapshot, then a full paint. Its time against a frame (frameFraction).
void timelineViewFrameOverTwoHundredTakes (benchmark::State& state)
{
    auto processor = twoHundredTakes();

    ClipTimelineComponent<AudioPluginAudioProcessor> view (*processor);
    view.setSize (1400, 160);
    view.refresh();

    // As many thumbnails as the shared store keeps.
    teqo::test::runMessageLoopUntil ([&]
    {
        view.refresh();
        const std::scoped_lock hold (processor->timelineWaveformCache()->mutex);
        return processor->timelineWaveformCache()->entries.size() >= processor->timelineWaveformCache()->entryBudget;
    }, 20000);

    juce::Image canvas (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);

    for (auto _ : state)
    {
        view.refresh();
        juce::Graphics g (canvas);
        view.paintEntireComponent (g, false);
    }

    state.counters["frameFraction"] = benchmark::Counter (1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Exporting a five-minute timeline of ten takes with reverb and delay: the export's speed as a
// multiple of real time (realtimeFactor).
void exportFiveMinuteTimeline (benchmark::State& state)
{
    teqo::benchmark::startJuce();
    constexpr double rate = 48000.0;
    auto processor = teqo::test::timelineOwner (Wrapper::wrapperType_Standalone, rate);

    for (int take = 0; take < 10; ++take)
        teqo::test::recordTake (*processor, take * 30.0, 30.0, 0.1f, 0.3f).blend = 0.5f;

    auto lane = processor->standaloneVocalLane.load();
    lane.reverb = 0.3f;
    lane.delay = 0.2f;
    processor->standaloneVocalLane.store (lane);

    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TEQO benchmark timeline.wav");

    for (auto _ : state)
    {
        if (processor->beginStandaloneTimelineExport (target, {}).isNotEmpty())
        {
            state.SkipWithError ("the export did not start");
            break;
        }

        while (! processor->timelineExportJob->isFinished())
            juce::Thread::sleep (5);
    }

    target.deleteFile();
    state.counters["realtimeFactor"] = benchmark::Counter (300.0, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (snapshotOverTwoHundredTakes)->Unit (benchmark::kMicrosecond);
BENCHMARK (snapshotWithATenMinuteTakeActive)->Unit (benchmark::kMicrosecond);
BENCHMARK (timelineViewFrameOverTwoHundredTakes)->Unit (benchmark::kMicrosecond);
BENCHMARK (exportFiveMinuteTimeline)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
