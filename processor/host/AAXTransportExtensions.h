#pragma once

#include "processor/capture/HostTimelineState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace teqo
{
// The processor's AAX client extension: an AAX host's wrapper reports its play state and
// position here, and the views read them as a transport snapshot. The notifications may come
// on a host thread; they write only atomics and the sequence-counted snapshot.
class AAXTransportExtensions : public juce::AAXClientExtensions
{
public:
    // The host started (true) or stopped (false) playing, or no longer says (no value, which
    // also clears the snapshot). Any thread.
    virtual void hostTransportStateChanged (juce::Optional<bool> playing) noexcept;

    // The host's playhead moved to a sample position at a rate. Any thread.
    virtual void hostTransportPositionChanged (juce::Optional<juce::int64> samplePosition, double sampleRate) noexcept;

    // -1 without information, 0 stopped, 1 playing; any thread.
    int hostPlayState() const noexcept { return hostPlaying.load(); }

    // The snapshot the notifications wrote; any thread.
    const HostTimelineState& transport() const noexcept { return snapshot; }

private:
    std::atomic<int> hostPlaying { -1 };
    HostTimelineState snapshot;
};
} // namespace teqo
