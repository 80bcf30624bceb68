#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct TimelineCase
{
    const char* name;
    Wrapper wrapper;
    bool capturing; // a host take records meanwhile
    bool offline;
};

void PrintTo (const TimelineCase& c, std::ostream* os)
{
    *os << c.name;
}

class CapturedClipTimelineBlocks : public testing::TestWithParam<TimelineCase>
{
};

// The readers of a timeline of several takes (frames, length, next clip, active start, the render
// over the host's audio) never allocate, free, lock or block, while the message thread hands
// over new frames all along.
TEST_P (CapturedClipTimelineBlocks, NeverAllocateLockOrBlock)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    auto processor = teqo::test::timelineOwner (c.wrapper, rate);
    processor->prepareToPlay (rate, blockSize);

    for (int take = 0; take < 4; ++take)
        teqo::test::recordTake (*processor, take * 1.0, 0.75, 0.1f * (float) (take + 1), 0.5f);

    auto& timeline = teqo::test::timelineOf (*processor);
    processor->standaloneClipPlaying = true;
    processor->standaloneTimelinePosition = 0;
    processor->standalonePlaybackVolume = 1.0f;

    teqo::test::FakePlayHead playHead;
    processor->setPlayHead (&playHead);

    if (c.capturing)
    {
        ASSERT_TRUE (processor->prepareCaptureBuffer());
        processor->captureArmed = true;
    }

    processor->setNonRealtime (c.offline);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    teqo::test::RealtimeCounts counts;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int block = 0; block < 256; ++block)
        {
            teqo::test::HostStep step;
            step.samples = (std::int64_t) block * blockSize + (c.capturing ? (std::int64_t) (3.5 * rate) : 0);
            playHead.position = step.toPosition();
            teqo::test::fillRamp (buffer, block * blockSize);

            const teqo::test::ScopedRealtimeCheck check;
            processor->processBlock (buffer, midi);
            counts += check.counts();
        }

        done = true;
    });

    while (! done.load())
    {
        timeline.publishAudio();
        std::this_thread::yield();
    }

    audio.join();
    processor->setPlayHead (nullptr);

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.deallocations << " frees, " << counts.locks
                                   << " locks, " << counts.blockingCalls << " blocking calls";
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    Roads, CapturedClipTimelineBlocks,
    testing::Values (TimelineCase { "StandalonePlayback", Wrapper::wrapperType_Standalone, false, false },
                     TimelineCase { "HostPlayback", Wrapper::wrapperType_VST3, false, false },
                     TimelineCase { "HostTakeOverClips", Wrapper::wrapperType_VST3, true, false },
                     TimelineCase { "OfflineRender", Wrapper::wrapperType_VST3, false, true }),
    [] (const testing::TestParamInfo<TimelineCase>& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
