#include "tests/processor/timeline/TimelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
using Range = StandaloneClipRange;

struct BackingEdits : ::testing::Test
{
    std::unique_ptr<AudioPluginAudioProcessor> main = timelineOwner (juce::AudioProcessor::wrapperType_Standalone, 48000.0);

    void SetUp() override
    {
        auto track = std::make_shared<BackingTrackData>();
        auto audio = std::make_shared<juce::AudioBuffer<float>> (1, 480000); // ten seconds
        audio->clear();
        track->audio = audio;
        track->id = "track";
        track->sampleRate = 48000.0;
        const std::scoped_lock hold (main->processorMutex);
        main->backingTrack = track;
        main->publishBackingPlayback();
    }
};
} // namespace

TEST_F (BackingEdits, RangeEditsAreCheckedAndRecordedOnce)
{
    const Range whole { 0.0, 0.0, 10.0, false };
    const struct
    {
        const char* name;
        juce::String id;
        Range before, after;
        bool accepted;
        const char* message;
        juce::String label;
    } cases[] = {
        { "another track", "other", whole, { 1.0, 0.0, 10.0, false }, false, "This backing track is no longer available.", {} },
        { "beyond the file", "track", whole, { 0.0, 5.0, 8.0, true }, false, "Choose a valid backing track range.", {} },
        { "a move", "track", whole, { 1.0, 0.0, 10.0, false }, true, "", "Move backing track" },
        { "a stale drag", "track", whole, { 2.0, 0.0, 10.0, false }, false, "The backing track changed. Try dragging again.", {} },
        { "0.01 samples away", "track", { 1.0, 0.0, 10.0, false }, { 1.0 + 0.005 / 48000.0, 0.0, 10.0, false }, true, "", {} },
        { "a trim", "track", { 1.0, 0.0, 10.0, false }, { 1.0, 1.0, 4.0, true }, true, "", "Trim backing track" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto edits = main->undoHistory->size();
        juce::String message;
        EXPECT_EQ (main->editStandaloneBacking (c.id, c.before, c.after, message), c.accepted);
        EXPECT_EQ (message, c.message);
        EXPECT_EQ (main->undoHistory->size(), edits + (c.label.isNotEmpty() ? 1u : 0u));

        if (c.label.isNotEmpty())
        {
            EXPECT_EQ (main->undoHistory->next (false)->label, c.label);
        }
    }

    EXPECT_DOUBLE_EQ (main->standaloneBackingAudio()->sourceStart, 1.0);
    EXPECT_DOUBLE_EQ ((double) main->standaloneBackingTrack["start"], 1.0);

    main->recordData = true;
    juce::String message;
    EXPECT_FALSE (main->editStandaloneBacking ("track", { 1.0, 1.0, 4.0, true }, { 2.0, 1.0, 4.0, true }, message));
    EXPECT_EQ (message, "Finish recording or reviewing this change before editing the backing track.");
    main->recordData = false;
}

TEST_F (BackingEdits, VolumeAndImportsAreRefusedWhileATakeRecords)
{
    main->setStandaloneBackingVolume (1.7f);
    EXPECT_EQ (main->backingVolume.load(), 1.0f);
    main->setStandaloneBackingVolume (0.25f);
    EXPECT_EQ (main->backingVolume.load(), 0.25f);
    EXPECT_EQ ((float) (double) main->standaloneBackingTrack["volume"], 0.25f);
    EXPECT_EQ (main->undoHistory->next (false)->label, "Change backing volume");

    main->recordData = true;
    main->setStandaloneBackingVolume (0.5f);
    EXPECT_EQ (main->backingVolume.load(), 0.25f);
    const juce::TemporaryFile file (".wav");
    ASSERT_TRUE (file.getFile().replaceWithText ("x"));
    EXPECT_FALSE (main->importStandaloneBacking (file.getFile(), {}));
    main->recordData = false;
    EXPECT_FALSE (main->importStandaloneBacking (file.getFile().getParentDirectory(), {})) << "a folder is no audio file";
}
} // namespace teqo::test
