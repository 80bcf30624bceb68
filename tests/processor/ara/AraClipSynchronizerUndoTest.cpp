#include "tests/processor/ara/SynchronizerTestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
juce::var editState (const char* json)
{
    return juce::JSON::parse (json);
}

float blendIn (const juce::MemoryBlock& state)
{
    const auto entry = stateOf (state).getChildWithProperty ("id", "blend");
    return entry.isValid() ? (float) (double) entry.getProperty ("value") : -1.0f;
}

// The region's clip was put away when the user selected another region.
class RegionUndo : public ClipSynchronizer
{
protected:
    RegionUndo()
    {
        editors[&processor];
        sync.makeActive();
        load (region);
        clipId = processor.workspace.getClipId();
        load (otherRegion);
    }

    void load (ara::PlaybackRegion& r)
    {
        host.select (processor, { &r });
        sync.timerCallback();
        now += 200.0;
        sync.timerCallback();
        ASSERT_EQ (sync.activeRegion, &r);
    }

    juce::String clipId;
};

TEST_F (RegionUndo, AnUnheldRegionsBlendIsUndoneInItsStoredClip)
{
    const auto clip = host.controller().savedClip (&region);
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (host.controller().regionOwners.count (&region), 0u);
    juce::MemoryBlock processorBefore;
    processor.getStateInformation (processorBefore);
    const auto noticesBefore = host.notices.size();
    now += 50.0;

    juce::String message;
    ASSERT_TRUE (sync.applyUndoSettings (clipId, editState (R"({"blend": 1.0})"), editState (R"({"blend": 0.25})"), message));

    EXPECT_TRUE (message.isEmpty());
    EXPECT_FLOAT_EQ (clip->blend.load(), 0.25f);
    EXPECT_FLOAT_EQ (blendIn (clip->savedParams), 0.25f);
    ASSERT_EQ (host.notices.size(), noticesBefore + 1);
    EXPECT_EQ (host.notices.back().modification, &modification);
    EXPECT_EQ (sync.changedAt, now) << "the next cycle waits before switching";

    juce::MemoryBlock processorAfter;
    processor.getStateInformation (processorAfter);
    EXPECT_EQ (processorAfter, processorBefore) << "the loaded clip is untouched";

    // A change without the blend leaves the clip's blend alone.
    ASSERT_TRUE (sync.applyUndoSettings (clipId, editState (R"({"voice": "Alto"})"), editState (R"({"voice": "Bass"})"), message));
    EXPECT_FLOAT_EQ (clip->blend.load(), 0.25f);
    EXPECT_EQ (stateOf (clip->savedParams).getProperty ("voice").toString(), "Bass");
}

TEST_F (RegionUndo, ARegionHeldByAnIdleProcessorTakesTheEditLive)
{
    load (region);
    juce::String message;
    ASSERT_TRUE (sync.applyUndoSettings (clipId, editState (R"({"blend": 1.0})"), editState (R"({"blend": 0.5})"), message));
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("blend")->load(), 0.5f, 1.0e-6f);
}

struct RefusalCase
{
    const char* name;
    bool busyWorker;
    bool insideHostEdit;
    bool knownClip;
    const char* message;
};

class UndoRefusals : public RegionUndo, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P (UndoRefusals, ChangeNothingAndSayWhy)
{
    const auto& c = GetParam();
    if (c.busyWorker)
    {
        load (region);
        auto* worker = sync.processingTarget (false);
        ASSERT_NE (worker, nullptr);
        worker->processing = true;
    }

    const auto clip = host.controller().savedClip (&region);
    const auto blendBefore = clip != nullptr ? clip->blend.load() : 0.0f;
    const auto id = c.knownClip ? clipId : juce::String (otherClipId);

    juce::String message;
    auto applied = true;
    auto apply = [&] { applied = sync.applyUndoSettings (id, editState (R"({"blend": 1.0})"), editState (R"({"blend": 0.25})"), message); };

    if (c.insideHostEdit)
        host.edit (apply);
    else
        apply();

    EXPECT_FALSE (applied);
    EXPECT_EQ (message, c.message);

    // The archive may take the loaded clip's pending changes first; the edit itself is not made.
    if (const auto after = host.controller().savedClip (&region); after != nullptr)
    {
        EXPECT_NE (blendIn (after->savedParams), 0.25f);
        EXPECT_FLOAT_EQ (after->blend.load(), blendBefore);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, UndoRefusals,
    testing::Values (RefusalCase { "HostEditing", false, true, true, "Wait for the DAW to finish updating clips." },
                     RefusalCase { "WorkerProcessing", true, false, true, "Wait for this clip to finish loading or processing." },
                     RefusalCase { "ClipGone", false, false, false, "This clip is no longer available." }),
    [] (const auto& param) { return std::string (param.param.name); });
} // namespace
} // namespace teqo::test
