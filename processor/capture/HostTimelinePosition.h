#pragma once

#include "processor/capture/HostTimelineState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace teqo::hostPosition
{
// The host's sample position, else its finite time in seconds at `rate`, rounded. Audio thread.
std::optional<std::int64_t> sampleOf (const juce::AudioPlayHead::PositionInfo& position, double rate) noexcept;

// Bar, tempo and metre into the frame when the host gives a usable musical position (a finite
// positive tempo, a finite quarter position and a positive metre); else the frame is untouched.
void fillMusicalPosition (HostTimelineFrame& frame, const juce::AudioPlayHead::PositionInfo& position) noexcept;

// The steady clock in seconds, as frames carry it.
double steadyClockSeconds() noexcept;
} // namespace teqo::hostPosition
