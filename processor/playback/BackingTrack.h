#pragma once

#include "processor/playback/BackingTrackAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace teqo
{
// A clip's or a track's place on the timeline, in seconds.
struct StandaloneClipRange
{
    double start = 0.0;
    double sourceStart = 0.0;
    double duration = -1.0;
    bool trimmed = false;

    // {"start", "sourceStart", "duration", "trimmed"}: the form edits and the page use.
    juce::var saved() const;

    // The same form read back: a missing or non-numeric number reads as 0, a missing "trimmed"
    // as false.
    static StandaloneClipRange restore (const juce::var& value);
};

// A placed backing track. Shared as an immutable value (a change makes a changed copy), so the
// audio callback reads it without locking or allocating; copies share the decoded audio.
struct BackingTrackData
{
    std::shared_ptr<const juce::AudioBuffer<float>> audio; // one or two channels
    juce::String id;   // a UUID text given at import
    juce::String path; // the audio file (the library copy after an import)
    juce::String name;
    double sampleRate = 44100.0; // the rate audio was decoded at
    double start = 0.0;          // timeline seconds where the track begins
    double sourceStart = 0.0;    // seconds into audio where playback begins
    double duration = -1.0;      // played seconds; negative plays to the end of audio
    bool trimmed = false;
    std::optional<BackingTrackAnalysis> analysis;
    std::vector<std::pair<float, float>> peaks; // (minimum, maximum) overview, at most 4096 pairs

    static constexpr double maxStartSeconds = 86400.0;

    using GainRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // duration when not negative, else the whole audio (0 without audio). Any thread.
    double effectiveDuration() const noexcept;

    // The timeline end in seconds, from whole samples of start and duration. Any thread.
    double end() const;

    // "id", "path", "name", "start", "sourceStart", "duration" (the effective one), "trimmed"
    // and, when analysed, "analysis". Any thread but the audio thread.
    juce::var state() const;

    // Reads "start", "sourceStart", "duration" (default: the whole audio) and "trimmed" from a
    // JSON object and applies them; false, with nothing changed, when they do not fit the audio.
    bool restoreRange (const juce::var& range);
    bool setRange (const StandaloneClipRange& range);

    // Adds the track under a block that begins at timeline sample `position` (at the track's
    // rate), scaled by the ramp's values (fixedGain without one). The ramp always advances by the
    // block's length. Audio thread: no locks, no allocation.
    void add (juce::AudioBuffer<float>& buffer, long long position, GainRamp* gain, float fixedGain) const noexcept;
};

// The overview pairs of decoded audio: at most 4096 blocks, each the minimum and maximum over
// all channels, both starting from 0. Stops early when keepGoing turns false.
std::vector<std::pair<float, float>> backingOverview (const juce::AudioBuffer<float>& audio,
                                                      const std::function<bool()>& keepGoing);
} // namespace teqo
