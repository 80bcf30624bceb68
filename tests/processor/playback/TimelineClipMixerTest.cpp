#include "processor/playback/TimelineClipMixer.h"

#include <gtest/gtest.h>

namespace
{
using teqo::TimelineClipEntry;
using teqo::TimelinePlaybackFrame;

constexpr double mixerRate = 48000.0;
constexpr int mixerFadeSamples = 240; // 5 ms at 48 kHz

std::shared_ptr<const juce::AudioBuffer<float>> sharedClipAudio (int channels, int samples, std::vector<float> values)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer->getWritePointer (c), values[(size_t) juce::jmin (c, (int) values.size() - 1)], samples);
    return buffer;
}

TimelineClipEntry clip (std::int64_t id, std::int64_t start, std::int64_t end, std::int64_t timelineEnd)
{
    TimelineClipEntry entry;
    entry.clipId = id;
    entry.start = start;
    entry.end = end;
    entry.timelineEnd = timelineEnd;
    entry.original = sharedClipAudio (1, 100000, { 1.0f });
    return entry;
}

TimelinePlaybackFrame frameOf (std::vector<TimelineClipEntry> entries)
{
    TimelinePlaybackFrame frame;
    frame.sampleRate = mixerRate;
    frame.entries = std::move (entries);
    frame.timelineEnd = frame.entries.empty() ? 0 : frame.entries.back().timelineEnd;
    frame.makeRamps();
    return frame;
}

juce::AudioBuffer<float> play (const TimelinePlaybackFrame& frame, std::int64_t playhead, int samples, int channels = 1, float liveBlend = 1.0f)
{
    juce::AudioBuffer<float> block (channels, samples);
    block.clear();
    teqo::mixTimelineClips (frame, block, playhead, liveBlend, false);
    return block;
}

struct EdgeCase
{
    const char* name;
    TimelineClipEntry entry;
    std::int64_t playhead;
    std::vector<std::pair<int, float>> expected; // block sample, value
};

TEST (TimelineClipMixer, ClipEdgesFadeOnlyWhereAnotherClipOrSilenceMeetsThem)
{
    const std::vector<EdgeCase> cases {
        { "at timeline start: no fade in, fades out before the next clip",
          clip (1, 0, 2000, 4000), 0, { { 0, 1.0f }, { 2000 - 1 - mixerFadeSamples / 2, 0.5f }, { 1999, 0.0f }, { 2000, 0.0f } } },
        { "after the start: fades in over 5 ms",
          clip (1, 1000, 4000, 4000), 0, { { 999, 0.0f }, { 1000, 0.0f }, { 1000 + mixerFadeSamples / 2, 0.5f }, { 1000 + mixerFadeSamples, 1.0f } } },
        { "last clip: ends without fade", clip (1, 1000, 4000, 4000), 3000, { { 999, 1.0f }, { 1000, 0.0f } } },
        { "playhead inside the clip", clip (1, 0, 4000, 4000), 1500, { { 0, 1.0f }, { 2499, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        const auto block = play (frameOf ({ c.entry }), c.playhead, 4096);

        for (const auto& [index, value] : c.expected)
            EXPECT_NEAR (block.getSample (0, index), value, 1e-4f) << c.name << ", sample " << index;
    }
}

TEST (TimelineClipMixer, ProcessedAudioFadesInAndOutWhereItStartsOrEndsInsideTheClip)
{
    auto entry = clip (1, 0, 4000, 4000);
    entry.original = sharedClipAudio (1, 100000, { 0.0f });
    entry.processed = sharedClipAudio (1, 1000, { 1.0f });
    entry.active = true;
    entry.sourceStart = 500;      // trimmed at its start
    entry.processedStart = 600;   // the result begins 100 samples into the clip
    const auto frame = frameOf ({ entry });
    const auto block = play (frame, 0, 4096);

    EXPECT_EQ (block.getSample (0, 99), 0.0f);
    EXPECT_EQ (block.getSample (0, 100), 0.0f);
    EXPECT_NEAR (block.getSample (0, 100 + mixerFadeSamples / 2), 0.5f, 1e-4f);
    EXPECT_NEAR (block.getSample (0, 100 + mixerFadeSamples), 1.0f, 1e-4f);
    // The result is 1000 samples long: it ends inside the clip and fades out there.
    EXPECT_NEAR (block.getSample (0, 1100 - 1 - mixerFadeSamples / 2), 0.5f, 1e-4f);
    EXPECT_EQ (block.getSample (0, 1100), 0.0f);

    // A live blend of 0 on the active clip plays only the original.
    EXPECT_EQ (play (frameOf ({ entry }), 0, 4096, 1, 0.0f).getMagnitude (0, 4096), 0.0f);
}

TEST (TimelineClipMixer, MonoOutputGetsTheMeanOfAStereoClipAndLaterClipsWin)
{
    auto first = clip (1, 0, 3000, 3000);
    first.original = sharedClipAudio (2, 100000, { 0.2f, 0.6f });
    auto second = clip (2, 1000, 3000, 3000);
    second.original = sharedClipAudio (2, 100000, { -0.5f, 0.5f });
    const auto frame = frameOf ({ first, second });

    const auto mono = play (frame, 0, 2048);
    EXPECT_NEAR (mono.getSample (0, 500), 0.4f, 1e-6f);
    EXPECT_NEAR (mono.getSample (0, 1500), 0.0f, 1e-6f);

    const auto stereo = play (frame, 0, 2048, 2);
    EXPECT_NEAR (stereo.getSample (1, 500), 0.6f, 1e-6f);
    EXPECT_NEAR (stereo.getSample (0, 1500), -0.5f, 1e-6f);
}

TEST (TimelineClipMixer, BlendJumpsForANewClipAndRampsOverTwentyMillisecondsOtherwise)
{
    auto entry = clip (7, 0, 100000, 100000);
    entry.original = sharedClipAudio (1, 100000, { 0.0f });
    entry.processed = sharedClipAudio (1, 100000, { 1.0f });
    entry.blend = 0.5f;
    auto frame = frameOf ({ entry });

    // Fresh ramps know no clip yet: the first block jumps to the clip's blend.
    EXPECT_FLOAT_EQ (play (frame, 0, 16).getSample (0, 0), 0.5f);

    frame.entries[0].blend = 1.0f;
    const auto ramped = play (frame, 16, 1024);
    EXPECT_NEAR (ramped.getSample (0, 0), 0.5f + 0.5f / 960.0f, 1e-5f);
    EXPECT_NEAR (ramped.getSample (0, 479), 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ (ramped.getSample (0, 1000), 1.0f);

    frame.entries[0].blend = 0.0f;
    juce::AudioBuffer<float> jumped (1, 4);
    teqo::mixTimelineClips (frame, jumped, 2000, 1.0f, true);
    EXPECT_EQ (jumped.getSample (0, 0), 0.0f);

    // A clip whose tuned audio is still being made stays silent.
    frame.entries[0].muted = true;
    EXPECT_FALSE (teqo::mixTimelineClips (frame, jumped, 2000, 1.0f, false));
}
} // namespace
