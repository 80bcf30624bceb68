#include "processor/playback/TimelineClipMixer.h"

namespace teqo
{
bool mixTimelineClips (const TimelinePlaybackFrame& frame,
                       juce::AudioBuffer<float>& block,
                       std::int64_t playhead,
                       float liveBlend,
                       bool jumpRamps) noexcept
{
    if (frame.ramps == nullptr || frame.entries.empty())
        return false;

    auto& ramps = *frame.ramps;
    const auto n = (std::int64_t) block.getNumSamples();
    const auto outputs = block.getNumChannels();
    const auto p = juce::jmax (playhead, (std::int64_t) 0);
    const auto fade = juce::jmax ((double) std::llround (frame.sampleRate * 0.005), 1.0);
    auto wrote = false;

    for (size_t index = 0; index < frame.entries.size() && index < ramps.size(); ++index)
    {
        const auto& entry = frame.entries[index];

        if (entry.muted)
            continue;

        const auto* processed = entry.processed.get();
        const auto target = processed == nullptr ? 0.0f : entry.active ? liveBlend : entry.blend;
        auto& ramp = ramps[index];

        if (jumpRamps || ramp.clipId != entry.clipId)
        {
            ramp.clipId = entry.clipId;
            ramp.gain.setCurrentAndTargetValue (target);
        }
        else
        {
            ramp.gain.setTargetValue (target);
        }

        const auto a = juce::jlimit ((std::int64_t) 0, n, entry.start - p);
        const auto b = juce::jlimit ((std::int64_t) 0, n, entry.end - p);

        if (a >= b)
            continue;

        const auto* original = entry.original.get();
        auto* const* out = block.getArrayOfWritePointers();
        const auto processedLength = processed != nullptr && processed->getNumChannels() > 0 ? (std::int64_t) processed->getNumSamples() : 0;
        const auto processedEnd = entry.processedStart + processedLength;
        const auto length = entry.end - entry.start;
        const auto fadeProcessedIn = entry.processedStart > entry.sourceStart;
        const auto fadeProcessedOut = processedEnd < entry.sourceStart + length;
        const auto fadeIn = entry.start > 0;
        const auto fadeOut = entry.end < entry.timelineEnd;

        for (auto j = a; j < b; ++j)
        {
            const auto g = ramp.gain.getNextValue();
            const auto k = p + j - entry.start;
            const auto src = entry.sourceStart + k;
            const auto q = src - entry.processedStart;

            auto w = 0.0;

            if (processedLength > 0 && q >= 0 && q < processedLength)
            {
                w = g;

                if (fadeProcessedIn)
                    w *= smoothstep ((double) q / fade);

                if (fadeProcessedOut)
                    w *= smoothstep ((double) (processedEnd - src - 1) / fade);
            }

            const auto e = (fadeIn ? smoothstep ((double) k / fade) : 1.0)
                         * (fadeOut ? smoothstep ((double) (length - 1 - k) / fade) : 1.0);

            for (int c = 0; c < outputs; ++c)
            {
                const auto o = original != nullptr ? (double) clipSampleFor (*original, c, src, outputs) : 0.0;
                const auto r = w > 0.0 ? (double) clipSampleFor (*processed, c, q, outputs) : 0.0;
                out[c][j] = (float) ((o * (1.0 - w) + r * w) * e);
            }
        }

        wrote = true;
    }

    return wrote;
}
} // namespace teqo
