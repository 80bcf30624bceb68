#include "ara/AraDocumentArchive.h"
#include "tests/ara/ArchivedClipTestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
std::shared_ptr<AraArchivedClip> archivedClip (const juce::String& id, bool withRender)
{
    auto clip = std::make_shared<AraArchivedClip>();
    clip->clipId = id;
    clip->modification = "modification-1";
    clip->rate = 48000.0;
    clip->sourceStart = 1.5;
    clip->regionStart = 1.25;
    clip->regionDuration = 2.0;
    clip->sourceRate = 96000.0;
    clip->sourceSamples = 960000;
    clip->sourceChannels = 2;
    clip->playbackStart = 10.25;
    clip->sequenceOrder = 3;
    clip->original = rampAudio (2, 300);
    clip->processed = rampAudio (2, 300, 0.5f);
    clip->savedParams = stateBlob ({ { "workspace", juce::JSON::parse (R"({"clipId": ")" + id + R"("})") } });

    juce::ValueTree state = stateOf (clip->savedParams);
    juce::ValueTree blend ("PARAM");
    blend.setProperty ("id", "blend", nullptr).setProperty ("value", 0.75, nullptr);
    state.appendChild (blend, nullptr);
    clip->savedParams = processorState::encode (state);

    if (withRender)
    {
        clip->retained = std::make_shared<AraRetainedRender>();
        clip->retained->original = rampAudio (1, 200);
        clip->retained->processed = rampAudio (1, 200, 0.25f);
        clip->retained->rate = 44100.0;
        clip->retained->start = 2.5;
    }

    return clip;
}

void expectSameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}

juce::MemoryBlock archiveOf (std::vector<std::shared_ptr<AraArchivedClip>> clips)
{
    auto block = araArchive::write (clips);
    EXPECT_TRUE (block.has_value());
    return block.value_or (juce::MemoryBlock());
}
} // namespace

TEST (DocumentArchive, RoundTripsClipsWithTheirRetainedRenders)
{
    const auto first = archivedClip ("first", true);
    const auto second = archivedClip ("second", false);
    const auto block = archiveOf ({ first, second });
    EXPECT_EQ (juce::String ((const char*) block.getData(), 8), "TEQOARA2");

    const auto clips = araArchive::read (block.getData(), block.getSize());
    ASSERT_TRUE (clips.has_value());
    ASSERT_EQ (clips->size(), 2u);

    const auto& back = *clips->front();
    EXPECT_EQ (back.clipId, "first");
    EXPECT_EQ (back.modification, "modification-1");
    EXPECT_EQ (back.rate, 48000.0);
    EXPECT_EQ (back.sourceStart, 1.5);
    EXPECT_EQ (back.regionStart, 1.25);
    EXPECT_EQ (back.regionDuration, 2.0);
    EXPECT_EQ (back.sourceRate, 96000.0);
    EXPECT_EQ (back.sourceSamples, 960000);
    EXPECT_EQ (back.sourceChannels, 2);
    EXPECT_EQ (back.playbackStart, 10.25);
    EXPECT_EQ (back.sequenceOrder, 3);
    EXPECT_EQ (back.blend.load(), 0.75f) << "the blend the saved state carries";
    EXPECT_EQ (back.savedParams, first->savedParams);
    EXPECT_FALSE (back.materialised);
    expectSameAudio (back.original, first->original);
    expectSameAudio (back.processed, first->processed);
    ASSERT_NE (back.retained, nullptr);
    EXPECT_EQ (back.retained->rate, 44100.0);
    EXPECT_EQ (back.retained->start, 2.5);
    expectSameAudio (back.retained->processed, first->retained->processed);
    EXPECT_EQ (clips->back()->retained, nullptr);
}

TEST (DocumentArchive, ReadsTheFirstVersionWithoutRenders)
{
    // The first version is the second without the two render blocks of each clip.
    const auto clip = archivedClip ("first", false);
    auto block = archiveOf ({ clip });
    juce::MemoryBlock older;
    older.append ("TEQOARA1", 8);
    older.append (static_cast<const char*> (block.getData()) + 8, block.getSize() - 8 - 8);

    const auto clips = araArchive::read (older.getData(), older.getSize());
    ASSERT_TRUE (clips.has_value());
    ASSERT_EQ (clips->size(), 1u);
    expectSameAudio (clips->front()->processed, clip->processed);
}

TEST (DocumentArchive, RefusesWholeArchivesThatAreWrongAnywhere)
{
    const auto good = archiveOf ({ archivedClip ("first", true), archivedClip ("second", true) });
    const auto* bytes = static_cast<const char*> (good.getData());

    auto changed = [&] (const std::function<void (juce::MemoryBlock&)>& change)
    {
        juce::MemoryBlock copy (good);
        change (copy);
        return copy;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const std::vector<Case> cases {
        { "truncated", juce::MemoryBlock (bytes, good.getSize() - 1) },
        { "trailing bytes", changed ([] (auto& b) { b.append ("x", 1); }) },
        { "wrong magic", changed ([] (auto& b) { static_cast<char*> (b.getData())[7] = '3'; }) },
        { "4097 clips", changed ([] (auto& b) { static_cast<char*> (b.getData())[8] = 0x01; static_cast<char*> (b.getData())[9] = 0x10; }) },
        { "a header length past the end", changed ([] (auto& b) { static_cast<char*> (b.getData())[15] = 0x7f; }) },
        { "a lying header length", changed ([] (auto& b) { static_cast<char*> (b.getData())[12] += 1; }) },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (araArchive::read (c.bytes.getData(), c.bytes.getSize()).has_value()) << c.name;

    std::vector<std::shared_ptr<AraArchivedClip>> tooMany (4097, archivedClip ("many", false));
    EXPECT_FALSE (araArchive::write (tooMany).has_value());
}
} // namespace teqo::test
