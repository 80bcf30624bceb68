#include "processor/timeline/TimelineRuler.h"

#include <gtest/gtest.h>

#include <limits>

namespace teqo
{
namespace
{
using Ticks = std::vector<AraTimelineTick>;

// The host's play head 3 s in at 120 beats per minute in 4/4: bar 1 (the second) started at 2 s.
HostTimelineFrame hostFrame()
{
    HostTimelineFrame frame;
    frame.hasSamplePosition = true;
    frame.hasMusicalPosition = true;
    frame.samplePosition = 144000;
    frame.sampleRate = 48000.0;
    frame.tempo = 120.0;
    frame.ppqPosition = 6.0;
    frame.ppqPositionOfLastBarStart = 4.0;
    frame.bar = 1;
    frame.valid = true;
    return frame;
}

TEST (TimelineRuler, LabelsCountBarsFromOneWithoutABarZero)
{
    for (const auto& [bar, text] : std::vector<std::pair<std::int64_t, const char*>> { { -2, "-2" }, { -1, "-1" }, { 0, "1" }, { 41, "42" } })
        EXPECT_EQ (timelineRuler::label (bar), juce::String (text)) << bar;
}

TEST (TimelineRuler, TheFrameGivesBarStartsOnlyWithAPositionAMetreAndAFiniteRange)
{
    struct Case
    {
        const char* name;
        void (*change) (HostTimelineFrame&);
        double start, end;
        Ticks expected;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases {
        { "bars before and after the play head", [] (HostTimelineFrame&) {}, -2.5, 4.5, { { -2.0, "-1" }, { 0.0, "1" }, { 2.0, "2" }, { 4.0, "3" } } },
        { "narrower than a bar, no bar start inside", [] (HostTimelineFrame&) {}, 0.5, 1.5, {} },
        { "narrower than a bar with a bar start inside", [] (HostTimelineFrame&) {}, 1.5, 2.5, { { 2.0, "2" } } },
        { "three-four", [] (HostTimelineFrame& f) { f.timeSignatureNumerator = 3; f.ppqPositionOfLastBarStart = 3.0; }, 1.0, 4.0,
          { { 1.5, "2" }, { 3.0, "3" } } },
        { "no metre (the standalone program)", [] (HostTimelineFrame& f) { f.hasMusicalPosition = false; }, 0.0, 10.0, {} },
        { "no sample position", [] (HostTimelineFrame& f) { f.hasSamplePosition = false; }, 0.0, 10.0, {} },
        { "no rate", [] (HostTimelineFrame& f) { f.sampleRate = 0.0; }, 0.0, 10.0, {} },
        { "no tempo", [] (HostTimelineFrame& f) { f.tempo = 0.0; }, 0.0, 10.0, {} },
        { "an empty range", [] (HostTimelineFrame&) {}, 4.0, 4.0, {} },
        { "a range without an end", [] (HostTimelineFrame&) {}, 0.0, nan, {} },
        { "bars beyond counting", [] (HostTimelineFrame& f) { f.bar = 200000000; }, 0.0, 10.0, {} },
    };

    for (const auto& c : cases)
    {
        auto frame = hostFrame();
        c.change (frame);
        EXPECT_EQ (timelineRuler::fromFrame (frame, c.start, c.end, 100), c.expected) << c.name;
    }
}

TEST (TimelineRuler, ManyBarsAreThinnedToWholeStepsOnMultiplesOfTheStep)
{
    // 10000 bars with room for 100 marks: every 101st bar, from a multiple of 101.
    const auto ticks = timelineRuler::fromFrame (hostFrame(), 6.0, 20006.0, 100);
    ASSERT_EQ (ticks.size(), 99u);
    EXPECT_EQ (ticks.front(), (AraTimelineTick { 202.0, "102" }));
    EXPECT_EQ (ticks.back().label, "10000");

    // However many marks are asked for, no more than 128.
    EXPECT_LE (timelineRuler::fromFrame (hostFrame(), 0.0, 2000.0, 100000).size(), 128u);
    EXPECT_EQ (timelineRuler::fromFrame (hostFrame(), 0.0, 2000.0, 100000).front().label, "1");
}

TEST (TimelineRuler, TheMusicalContextFollowsTempoAndMetreChanges)
{
    // 120 beats per minute for 4 quarters, then 60; 4/4 until quarter 8, then 3/4.
    const std::vector<ara::TempoEntry> tempo { { 0.0, 0.0 }, { 2.0, 4.0 }, { 6.0, 8.0 } };
    const std::vector<ara::BarSignature> metre { { 3, 4, 8.0 }, { 4, 4, 0.0 } };
    EXPECT_EQ (timelineRuler::fromMusicalContext (tempo, metre, -0.5, 12.0, 10),
               (Ticks { { 0.0, "1" }, { 2.0, "2" }, { 6.0, "3" }, { 9.0, "4" }, { 12.0, "5" } }));

    // A signature in the middle of a bar cuts it short and starts a bar of its own.
    const std::vector<ara::BarSignature> cut { { 4, 4, 0.0 }, { 3, 4, 6.0 } };
    const std::vector<ara::TempoEntry> steady { { 0.0, 0.0 }, { 1.0, 2.0 } };
    EXPECT_EQ (timelineRuler::fromMusicalContext (steady, cut, 0.0, 5.0, 10),
               (Ticks { { 0.0, "1" }, { 2.0, "2" }, { 3.0, "3" }, { 4.5, "4" } }));

    // Entries that go back in time are dropped; one entry left is no tempo map.
    EXPECT_TRUE (timelineRuler::fromMusicalContext ({ { 0.0, 0.0 }, { 0.0, 2.0 } }, metre, 0.0, 5.0, 10).empty());
    EXPECT_TRUE (timelineRuler::fromMusicalContext (steady, {}, 0.0, 5.0, 10).empty());
}
} // namespace
} // namespace teqo
