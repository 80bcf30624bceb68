#include "processor/playback/BackingTrack.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct PlaybackCase
{
    const char* name;
    bool worker;         // own-clip playback instead of the timeline
    bool resetEachBlock; // seeks and playback starts between blocks
};

void PrintTo (const PlaybackCase& c, std::ostream* os)
{
    *os << c.name;
}

class StandalonePlaybackBlocks : public testing::TestWithParam<PlaybackCase>
{
};

// Playback, backing, limiter and volume ramp: every block of a playback never allocates or locks.
TEST_P (StandalonePlaybackBlocks, NeverAllocateOrLock)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, c.worker);
    processor->prepareToPlay (rate, 128);

    auto timeline = std::make_unique<teqo::test::RecordingTimeline>();
    timeline->frame = teqo::test::oneClipFrame (rate, 256, 4096, 1.5f, 0.5f);
    processor->captureTimeline = std::move (timeline);
    processor->backingTrack = std::make_shared<teqo::test::RecordingBackingTrack> (rate);
    processor->publishBackingPlayback();
    processor->processedAvailable = true;
    processor->standaloneClipBlend = 0.5f;

    if (c.worker)
    {
        juce::FloatVectorOperations::fill (processor->recordBuffer.getWritePointer (0), 1.5f, 8192);
        processor->recordBufferLen = 8192;
        processor->processedBuffer.setSize (2, 4096);
        processor->processedBuffer.clear();
    }

    processor->standaloneTimelinePosition = 0;
    processor->standaloneClipPlaying = true;

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    teqo::test::RealtimeCounts counts;

    std::thread audio ([&]
    {
        for (int block = 0; block < 48; ++block)
        {
            if (c.resetEachBlock)
            {
                processor->outputResetPending = true;
                processor->clipBlendResetPending = true;
                processor->standalonePlaybackVolume = (float) (block % 4) / 4.0f;
            }

            const teqo::test::ScopedRealtimeCheck check;
            processor->processBlock (buffer, midi);
            counts += check.counts();
        }
    });
    audio.join();

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.deallocations << " frees, " << counts.locks << " locks";
    EXPECT_GT (processor->standaloneTimelinePosition.load(), 0);
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    Paths, StandalonePlaybackBlocks,
    testing::Values (PlaybackCase { "Timeline", false, false }, PlaybackCase { "TimelineWithResets", false, true },
                     PlaybackCase { "OwnClip", true, false }, PlaybackCase { "OwnClipWithResets", true, true }),
    [] (const testing::TestParamInfo<PlaybackCase>& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
