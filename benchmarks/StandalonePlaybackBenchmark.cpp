#include "processor/playback/BackingTrack.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 128;

// The standalone callback while the timeline plays: one clip of original and processed
// audio blended, the vocal lane's echo and reverb, the backing track, the safety limiter
// and the playback volume. Its time as a fraction of the block's real time
// (blockRealtimeFraction; 0.01 is one per cent of the block).
void callbackWhilePlayingTimeline (benchmark::State& state)
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);

    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    teqo::VocalLaneSettings lane;
    lane.reverb = 0.4f;
    lane.delay = 0.3f;
    processor->standaloneVocalLane.store (lane);
    processor->prepareToPlay (deviceRate, deviceBlock);

    constexpr std::int64_t clipLength = 10 * 48000;
    auto timeline = std::make_unique<teqo::test::RecordingTimeline>();
    timeline->frame = teqo::test::oneClipFrame (deviceRate, 0, clipLength, 0.3f, 0.6f);
    processor->captureTimeline = std::move (timeline);
    processor->backingTrack = std::make_shared<teqo::test::RecordingBackingTrack> (deviceRate);
    processor->publishBackingPlayback();
    processor->processedAvailable = true;
    processor->standaloneClipBlend = 0.5f;
    processor->standaloneTimelinePosition = 0;
    processor->standaloneClipPlaying = true;

    juce::AudioBuffer<float> block (2, deviceBlock);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor->processBlock (block, midi);

        if (processor->standaloneTimelinePosition.load() >= clipLength)
            processor->standaloneTimelinePosition = 0;
    }

    state.counters["blockRealtimeFraction"] = benchmark::Counter (deviceBlock / deviceRate,
                                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK (callbackWhilePlayingTimeline)->Unit (benchmark::kMicrosecond);
} // namespace
