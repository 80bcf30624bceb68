#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace teqo
{
// Where one block of a processor's own-clip playback left the playhead.
struct OwnClipProgress
{
    std::int64_t position = 0; // the playhead after the block
    int count = 0;             // samples written from the block's start
    bool reachedEnd = false;   // playback should stop
};

// The length of the clip a processor holds as playback hears it: the captured take at a
// blend of 0, the processed result at 1, else the longer of both. Any thread that owns both.
std::int64_t ownClipLength (const juce::AudioBuffer<float>& take, std::int64_t takeLength,
                            const juce::AudioBuffer<float>& processed, float effectiveBlend) noexcept;

// Plays one block of the clip a processor holds (its take blended with its processed
// result) from `playhead`: the take alone at a blend of 0, the result alone at 1, else the
// longer of both. `takeLength` is how much of `take` was captured. Samples after the clip's
// end are left as they were. Audio thread; no lock, no allocation.
OwnClipProgress playOwnClip (const juce::AudioBuffer<float>& take,
                             std::int64_t takeLength,
                             const juce::AudioBuffer<float>& processed,
                             float effectiveBlend,
                             juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& blendRamp,
                             std::int64_t playhead,
                             juce::AudioBuffer<float>& block) noexcept;
} // namespace teqo
