#include "processor/ara/YourPlaybackRenderer.h"
#include "tests/processor/CaptureTestSupport.h"
#include "tests/support/SimulatedAraHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace teqo::test
{
namespace
{
// One host region 10 s into the song playing 1 s of its source from 1 s on, and the clip a
// synchroniser would publish for it: the original at 0.2, the result at 0.6, half blended.
class PlaybackRenderer : public testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    PlaybackRenderer()
    {
        processor.setPlayHead (&playHead);
        renderer().setPlaybackRegions ({ &region });
    }

    ~PlaybackRenderer() override { processor.setPlayHead (nullptr); }

    YourPlaybackRenderer& renderer() { return dynamic_cast<YourPlaybackRenderer&> (*processor.getPlaybackRenderer()); }

    void publish (std::shared_ptr<AraArchivedClip> published) { host.publish (region, std::move (published)); }

    // One block at `seconds` into the song.
    const juce::AudioBuffer<float>& play (double seconds, bool playing = true)
    {
        HostStep step;
        step.samples = (std::int64_t) std::llround (seconds * rate);
        step.playing = playing;
        playHead.position = step.toPosition();
        buffer.clear();
        processor.processBlock (buffer, midi);
        return buffer;
    }

    SimulatedAraHost host;
    ara::AudioSource& source = host.addSource (rate, 4.0, 2);
    ara::AudioModification& modification = host.addModification (source);
    ara::RegionSequence& track = host.addSequence (0);
    ara::PlaybackRegion& region = host.addRegion (modification, 1.0, 1.0, 10.0, &track);
    AudioPluginAudioProcessor& processor = host.bindProcessor (rate);
    std::shared_ptr<AraArchivedClip> clip = SimulatedAraHost::levelClip (region, rate, 0.2f, 0.6f, 0.5f, 0.5);
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

TEST_F (PlaybackRenderer, PlaysThePublishedClipBlendedInPlaceOfTheRegionOnly)
{
    EXPECT_EQ (play (10.0).getMagnitude (0, blockSize), 0.0f) << "nothing published yet";

    publish (clip);
    const auto& block = play (10.0 - 100.0 / rate);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (block.getMagnitude (channel, 0, 100), 0.0f) << "before the region";
        EXPECT_FLOAT_EQ (block.getSample (channel, 100), 0.4f) << "original + blend × (processed − original)";
        EXPECT_FLOAT_EQ (block.getSample (channel, blockSize - 1), 0.4f);
    }

    EXPECT_FLOAT_EQ (play (10.75).getSample (0, 0), 0.2f) << "past the processed audio the original plays";
    EXPECT_EQ (play (10.25, false).getMagnitude (0, blockSize), 0.0f) << "a stopped host hears nothing";
    EXPECT_EQ (play (11.0).getMagnitude (0, blockSize), 0.0f) << "after the region";

    // A moved region plays where it now is once the host's edit ends.
    host.moveRegion (region, 20.0, &track);
    host.dispatchChanges();
    EXPECT_EQ (play (10.25).getMagnitude (0, blockSize), 0.0f);
    EXPECT_FLOAT_EQ (play (20.25).getSample (1, 0), 0.4f);

    publish (nullptr);
    EXPECT_EQ (play (20.25).getMagnitude (0, blockSize), 0.0f) << "a withdrawn result is no longer played";
}

TEST_F (PlaybackRenderer, ABlendChangeGlidesUnlessTheSnapIsRaised)
{
    publish (clip);
    play (10.0);

    clip->blend = 1.0f;
    const auto& glide = play (10.1);
    EXPECT_NEAR (glide.getSample (0, 0), 0.4f, 0.001f) << "starts where it was";
    EXPECT_GT (glide.getSample (0, 200), 0.4f);
    EXPECT_LT (glide.getSample (0, 200), 0.6f);
    EXPECT_FLOAT_EQ (play (10.2).getSample (0, blockSize - 1), 0.6f) << "arrives within 20 ms";

    clip->blend = 0.0f;
    clip->snapBlend = true;
    const auto& snapped = play (10.3);
    EXPECT_FLOAT_EQ (snapped.getSample (0, 0), 0.2f) << "a raised snap applies the blend at once";
    EXPECT_FALSE (clip->snapBlend.load()) << "and is taken back";
}

TEST_F (PlaybackRenderer, PublishesTheHostTransportIntoTheProcessorsAraState)
{
    EXPECT_FALSE (processor.araTransport->read().valid);

    play (10.5);
    auto frame = processor.araTransport->read();
    EXPECT_TRUE (frame.valid && frame.isPlaying && frame.hasSamplePosition);
    EXPECT_EQ (frame.samplePosition, 504000);
    EXPECT_EQ (frame.sampleRate, rate);

    play (3.0, false);
    frame = processor.araTransport->read();
    EXPECT_FALSE (frame.isPlaying);
    EXPECT_EQ (frame.samplePosition, 144000);

    const auto& registered = host.controller().transportStates;
    EXPECT_TRUE (std::any_of (registered.begin(), registered.end(), [&] (const auto& weak) { return weak.lock() == processor.araTransport; }));
}
// The audio thread keeps playing while the message thread publishes one result after another:
// every block plays one whole clip, the old or the new, never a mix of a released one.
TEST_F (PlaybackRenderer, PlaysWholeClipsWhileResultsArePublishedMeanwhile)
{
    publish (clip);
    std::atomic<bool> done { false };
    std::atomic<int> oddBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        HostStep step;
        step.samples = (std::int64_t) (10.1 * rate);

        for (int i = 0; i < 400; ++i)
        {
            block.clear();
            renderer().processBlock (block, true, step.toPosition());
            const auto level = block.getSample (0, 0);

            if (level != 0.0f && std::abs (level - 0.4f) > 1.0e-6f && std::abs (level - 0.2f) > 1.0e-6f)
                ++oddBlocks;
        }

        done = true;
    });

    for (int round = 0; ! done.load(); ++round)
    {
        auto next = SimulatedAraHost::levelClip (region, rate, 0.2f, round % 2 == 0 ? 0.6f : 0.2f, 0.5f, 0.5);
        next->snapBlend = true;
        publish (round % 5 == 4 ? nullptr : std::move (next));
        std::this_thread::yield();
    }

    audio.join();
    EXPECT_EQ (oddBlocks.load(), 0);
}
} // namespace
} // namespace teqo::test
