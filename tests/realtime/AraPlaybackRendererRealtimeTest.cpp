#include "processor/ara/YourPlaybackRenderer.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"
#include "tests/support/SimulatedAraHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A bound processor plays eight regions with published results through its playback renderer,
// while the message thread publishes new results, changes and snaps blends and so makes the
// renderer reload again and again: the audio thread never allocates, frees, locks or blocks.
TEST (AraPlaybackRendererBlocks, NeverAllocateLockOrBlock)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    teqo::test::SimulatedAraHost host;
    auto& modification = host.addModification (host.addSource (rate, 8.0, 2));
    auto& track = host.addSequence (0);
    std::vector<teqo::ara::PlaybackRegion*> regions;

    for (int i = 0; i < 8; ++i)
        regions.push_back (&host.addRegion (modification, i * 1.0, 1.0, i * 0.5, &track));

    auto& processor = host.bindProcessor (rate);
    processor.getPlaybackRenderer()->setPlaybackRegions (regions);

    for (auto* region : regions)
        host.publish (*region, teqo::test::SimulatedAraHost::levelClip (*region, rate, 0.1f, 0.3f, 0.5f, 0.75));

    teqo::test::FakePlayHead playHead;
    processor.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    teqo::test::RealtimeCounts counts;
    std::atomic<bool> done { false };
    std::atomic<float> heard { 0.0f };

    std::thread audio ([&]
    {
        for (int block = 0; block < 1024; ++block)
        {
            teqo::test::HostStep step;
            step.samples = (std::int64_t) block * blockSize % (std::int64_t) (4.5 * rate);
            playHead.position = step.toPosition();
            buffer.clear();

            const teqo::test::ScopedRealtimeCheck check;
            processor.processBlock (buffer, midi);
            counts += check.counts();
            heard = std::max (heard.load(), buffer.getMagnitude (0, blockSize));
        }

        done = true;
    });

    for (int round = 0; ! done.load(); ++round)
    {
        auto* region = regions[(size_t) round % regions.size()];
        auto clip = teqo::test::SimulatedAraHost::levelClip (*region, rate, 0.1f, 0.3f, (float) (round % 3) * 0.5f, 0.75);
        clip->snapBlend = round % 2 == 0;
        host.publish (*region, std::move (clip));
        std::this_thread::yield();
    }

    audio.join();
    processor.setPlayHead (nullptr);

    EXPECT_GT (heard.load(), 0.0f) << "the regions were played";
    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.deallocations << " frees, " << counts.locks
                                   << " locks, " << counts.blockingCalls << " blocking calls";
}
} // namespace
