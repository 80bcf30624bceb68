#include "processor/playback/BackingTrack.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The message thread places one track after another while the audio callback plays: the callback
// never allocates, frees or locks, so a replaced track is always released on the writer's side.
TEST (BackingTrackReplacement, NeverAllocatesFreesOrLocksOnTheAudioThread)
{
    constexpr double rate = 48000.0;
    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    processor->prepareToPlay (rate, 128);
    processor->standaloneTimelinePosition = 0;
    processor->standaloneClipPlaying = true;

    std::atomic<bool> replacing { true };
    std::atomic<int> blocks { 0 };
    teqo::test::RealtimeCounts counts;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        while (replacing.load() || blocks.load() < 64)
        {
            const teqo::test::ScopedRealtimeCheck check;
            processor->processBlock (buffer, midi);
            counts += check.counts();
            blocks.fetch_add (1);
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        auto track = std::make_shared<teqo::test::RecordingBackingTrack> (rate, 4800);
        const std::scoped_lock hold (processor->processorMutex);
        processor->backingTrack = std::move (track);
        processor->publishBackingPlayback();
    }

    replacing = false;
    audio.join();

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.deallocations << " frees, " << counts.locks << " locks";
    EXPECT_GE (blocks.load(), 64);
    processor->releaseResources();
}
} // namespace
