#include "tests/processor/CaptureTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/realtime/RealtimeCheck.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct AuditionCase
{
    const char* name;
    Wrapper wrapper;
    bool sharedBus;
};

void PrintTo (const AuditionCase& c, std::ostream* os) { *os << c.name; }

class AuditionBlocks : public testing::TestWithParam<AuditionCase>
{
};

// The audition plays to its end and past it inside the checked blocks, so taking the newest
// frame, playing, finishing and the volume ramp are all covered.
TEST_P (AuditionBlocks, NeverAllocateOrLock)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (c.wrapper, false);
    auto bus = std::make_shared<teqo::WorkspaceAuditionBus>();

    if (c.sharedBus)
        processor->auditions.useSharedBus (bus);

    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 3000);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    ASSERT_TRUE (processor->startPreviewAudio (audio, 48000.0, "vocal-preview", 0.0, true));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    teqo::test::RealtimeCounts counts;
    auto sounded = false;
    {
        const teqo::test::ScopedRealtimeCheck check;

        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            sounded = sounded || buffer.getMagnitude (0, 512) > 0.0f;

            if (block == 2)
                processor->recordRequested.store (true); // silences, and stops a shared bus's audition

            if (block == 4)
                processor->recordRequested.store (false);
        }

        counts = check.counts();
    }

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.deallocations << " frees, "
                                   << counts.locks << " locks";
    EXPECT_TRUE (sounded);
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    Paths, AuditionBlocks,
    testing::Values (AuditionCase { "StandaloneOwnBus", Wrapper::wrapperType_Standalone, false },
                     AuditionCase { "Vst3OwnBusWithVolume", Wrapper::wrapperType_VST3, false },
                     AuditionCase { "Vst3SharedBus", Wrapper::wrapperType_VST3, true }),
    [] (const testing::TestParamInfo<AuditionCase>& caseInfo) { return std::string (caseInfo.param.name); });

// A vocal preview following the host transport, read and placed block after block, and
// its follow ended on the audio thread when the policy goes stale.
TEST (VocalPreviewFollowBlocks, NeverAllocateOrLock)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    teqo::test::FakePlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 512);

    const auto later = teqo::VocalPreview::wallClockMilliseconds() + 3'600'000.0;
    juce::AudioBuffer<float> wet (2, 2000);
    wet.clear();
    wet.setSample (0, 100, 1.0f);
    processor->setVocalPreviewAudio (juce::AudioBuffer<float> (wet), std::move (wet), later, 48000.0);
    processor->vocalPreview.policyValidUntil.store (later);
    processor->vocalPreview.object.getDynamicObject()->setProperty ("enabled", true);
    processor->vocalPreview.object.getDynamicObject()->setProperty ("eligible", true);
    juce::AudioPlayHead::PositionInfo takeStart;
    takeStart.setTimeInSamples (0);
    processor->startPos = takeStart;
    processor->setVocalPreviewFollowDaw (true, false);
    ASSERT_TRUE (processor->vocalPreview.following.load());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    teqo::test::RealtimeCounts counts;
    auto sounded = false;
    {
        const teqo::test::ScopedRealtimeCheck check;

        for (int block = 0; block < 6; ++block)
        {
            position.setTimeInSamples (block * 512);
            playHead.position = position;
            buffer.clear();
            processor->processBlock (buffer, midi);
            sounded = sounded || buffer.getMagnitude (0, 512) > 0.0f;

            if (block == 3)
                processor->vocalPreview.policyValidUntil.store (0.0);
        }

        counts = check.counts();
    }

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.deallocations << " frees, "
                                   << counts.locks << " locks";
    EXPECT_TRUE (sounded);
    EXPECT_FALSE (processor->vocalPreview.following.load());
    processor->setPlayHead (nullptr);
    processor->releaseResources();
}
} // namespace
