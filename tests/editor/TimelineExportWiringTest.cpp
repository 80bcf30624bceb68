#include "editor/TimelineExportWiring.h"
#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
// The export button's link runs the processor's export job, and the page's state follows it
// from running to its final message.
TEST (TimelineExportWiring, TheLinkRunsTheProcessorsExportAndThePageSeesIt)
{
    auto main = timelineOwner (juce::AudioProcessor::wrapperType_Standalone, 8000.0);
    auto link = processorTimelineExport (*main);

    EXPECT_FALSE (timelineExportState (*main).exists);
    EXPECT_LT (link.playbackLength(), 1.0) << "nothing to export yet";

    recordTake (*main, 0.0, 1.0, 0.1f);
    timelineOf (*main).publishAudio();
    EXPECT_EQ (link.playbackLength(), 8000.0);
    EXPECT_TRUE (link.canPlayTimeline());

    const auto target = temporaryHome().getChildFile ("wired timeline.wav");

    {
        const std::scoped_lock hold (main->processorMutex);
        ASSERT_EQ (link.beginExport (target, {}), "");
        EXPECT_TRUE (link.exportRunning());
        const auto running = timelineExportState (*main);
        EXPECT_TRUE (running.exists);
        EXPECT_FALSE (running.finished);
        EXPECT_EQ (running.message, "");
    }

    ASSERT_TRUE (runMessageLoopUntil ([&link] { return ! link.exportRunning(); }, 20000));
    const auto done = timelineExportState (*main);
    EXPECT_TRUE (done.finished);
    EXPECT_FALSE (done.singleClip);
    EXPECT_EQ (done.message, "");
    EXPECT_EQ (done.progress, 1.0);
    EXPECT_TRUE (target.existsAsFile());

    main->recordData = true;
    EXPECT_FALSE (link.canPlayTimeline()) << "not while a take records";
    main->recordData = false;
}
} // namespace teqo::test
