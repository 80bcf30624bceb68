#include "web/StandaloneReferenceRecorder.h"

#include "tests/realtime/RealtimeCheck.h"
#include "tests/web/FakeAudioInput.h"

#include <gtest/gtest.h>

TEST (ReferenceRecorderCallback, NeverAllocatesOrLocksWhileCapturing)
{
    teqo::test::FakeInputManager input (48000.0, 2);
    teqo::StandaloneReferenceRecorder recorder;
    ASSERT_TRUE (recorder.start (input.manager, 10, [] (double, float, bool, const juce::var&) {}, [] (juce::Result, juce::MemoryBlock) {}));

    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    for (int i = 0; i < 512; ++i)
        in.setSample (0, i, i == 7 ? 0.99f : 0.2f);

    teqo::test::RealtimeCounts counts;
    {
        const teqo::test::ScopedRealtimeCheck check;
        // Enough blocks to fill the capture, cross bucket boundaries and go on past the end.
        for (int block = 0; block < 1000; ++block)
            recorder.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 512, {});
        counts = check.counts();
    }

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    recorder.cancel();
}
