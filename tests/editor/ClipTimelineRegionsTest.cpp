#include "editor/AudioVisualizerComponent.h"
#include "editor/ClipTimelineComponent.h"
#include "processor/ara/YourDocumentController.h"

#include "tests/processor/ara/SynchronizerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
// The clip timeline over a processor bound to a simulated host's document.
class RegionTimelineView : public ClipSynchronizer
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hasDisplay());
        timeline.setBounds (0, 0, 900, 160);
    }

    const AraTimelineClip& entryOf (ara::PlaybackRegion& shownRegion)
    {
        const auto token = host.controller().timelineToken (&shownRegion);
        const auto& clips = timeline.shownSnapshot().clips;
        const auto found = std::find_if (clips.begin(), clips.end(), [&] (const auto& clip) { return clip.id == token; });
        EXPECT_NE (found, clips.end());
        return *found;
    }

    // Whether the waveform reaches a quarter of the way up from the middle of the region's clip.
    bool drawsWaveform (ara::PlaybackRegion& shownRegion)
    {
        const auto bounds = timeline.clipBounds (entryOf (shownRegion).id);
        const auto wave = bounds.reduced (2.0f).withTrimmedTop (14.0f);
        const auto image = timeline.createComponentSnapshot (timeline.getLocalBounds());
        const auto x = (int) bounds.getCentreX();
        const auto body = image.getPixelAt (x, (int) (bounds.getBottom() - 3.0f));
        return image.getPixelAt (x, (int) (wave.getCentreY() - wave.getHeight() * 0.125f)) != body;
    }

    ClipTimelineComponent<AudioPluginAudioProcessor> timeline { processor };
};

TEST_F (RegionTimelineView, ShowsTheHostsRegionsAndDrawsWhatTheirArchivedClipsHoldWithoutReadingTheHost)
{
    timeline.refresh();
    ASSERT_EQ (timeline.shownSnapshot().clips.size(), 2u);
    EXPECT_NEAR (timeline.clipBounds (entryOf (region).id).getX(), timeline.xForSeconds (10.25), 0.5f);
    EXPECT_NEAR (timeline.clipBounds (entryOf (otherRegion).id).getX(), timeline.xForSeconds (20.0), 0.5f);

    // Nothing archived yet: the host is not read for a picture.
    EXPECT_FALSE (timeline.holdsThumbnail (entryOf (region).waveformKey));

    host.controller().rememberClip (&region, regionClip (48000.0));
    const auto key = entryOf (region).waveformKey;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        timeline.refresh();
        return timeline.holdsThumbnail (key);
    }));
    EXPECT_EQ (processor.timelineWaveformCache()->entries.size(), 1u) << "one picture of the source both regions play";

    // The archived audio is drawn under the region that holds it; the other region plays a
    // part of the source nothing has read, and stays flat.
    EXPECT_TRUE (drawsWaveform (region));
    EXPECT_FALSE (drawsWaveform (otherRegion));
}
} // namespace
} // namespace teqo::test
