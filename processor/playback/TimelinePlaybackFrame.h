#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace teqo
{
// One clip of the standalone timeline as the audio thread plays it. Positions are samples at
// the frame's rate: start and end on the timeline, source start in the original audio, and
// processed start on the original's time line, where the processed audio begins.
struct TimelineClipEntry
{
    std::int64_t clipId = 0;
    std::shared_ptr<const juce::AudioBuffer<float>> original;
    std::shared_ptr<const juce::AudioBuffer<float>> processed; // null without a result
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t sourceStart = 0;
    std::int64_t processedStart = 0;
    std::int64_t timelineEnd = 0;
    float blend = 1.0f;
    bool active = false; // the clip loaded in the processor, which plays the live blend
    bool muted = false;  // its tuned audio is still being made
};

// The blend ramp of one entry; it belongs to the audio thread once the frame is handed over.
struct ClipBlendRamp
{
    std::int64_t clipId = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { 1.0f };
};

// What the capture timeline hands the audio thread for standalone playback: built whole on
// the message thread and never changed after the hand-over, except for the ramps.
struct TimelinePlaybackFrame
{
    std::vector<TimelineClipEntry> entries; // in timeline order
    double sampleRate = 44100.0;
    std::int64_t timelineEnd = 0;
    bool recordOverExistingClips = false;
    std::shared_ptr<std::vector<ClipBlendRamp>> ramps; // one per entry, same order

    // Fresh ramps for every entry, each 20 ms long at the frame's rate; the first block
    // jumps them to their clips' blends. Message thread.
    void makeRamps()
    {
        ramps = std::make_shared<std::vector<ClipBlendRamp>> (entries.size());

        for (auto& ramp : *ramps)
            ramp.gain.reset ((int) std::floor (0.02 * juce::jmax (sampleRate, 1.0)));
    }
};

// Sample `index` of a clip buffer for output channel `channel`: the mean of both channels for
// a mono output and a stereo clip, else the nearest channel that exists; 0 outside the
// buffer. Audio thread.
inline float clipSampleFor (const juce::AudioBuffer<float>& clip, int channel, std::int64_t index, int outputChannels) noexcept
{
    const auto channels = clip.getNumChannels();

    if (channels == 0 || index < 0 || index >= clip.getNumSamples())
        return 0.0f;

    const auto i = (int) index;

    if (outputChannels == 1 && channels >= 2)
        return 0.5f * (clip.getSample (0, i) + clip.getSample (1, i));

    return clip.getSample (juce::jmin (channel, channels - 1), i);
}
} // namespace teqo
