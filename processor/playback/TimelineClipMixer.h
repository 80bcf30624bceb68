#pragma once

#include "processor/playback/TimelinePlaybackFrame.h"

namespace teqo
{
// Standalone timeline playback: writes every clip of a frame that meets the block into it,
// blending original and processed audio by each clip's ramp, with 5 ms smoothstep fades where
// a clip meets another or its processed part starts or ends inside it. Audio thread; no lock,
// no allocation.
//
// `playhead` is the timeline sample of the block's first sample; `liveBlend` is the blend of
// the active clip; `jumpRamps` makes every ramp jump to its target. Clip samples replace what
// the block held; a later entry overwrites an earlier one where they meet. True when any
// clip was written.
bool mixTimelineClips (const TimelinePlaybackFrame& frame,
                       juce::AudioBuffer<float>& block,
                       std::int64_t playhead,
                       float liveBlend,
                       bool jumpRamps) noexcept;

// smoothstep(t) = t x t x (3 - 2t), with t clamped to [0, 1].
inline double smoothstep (double t) noexcept
{
    t = juce::jlimit (0.0, 1.0, t);
    return t * t * (3.0 - 2.0 * t);
}
} // namespace teqo
