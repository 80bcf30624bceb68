#pragma once

#include "processor/playback/VocalLaneSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace teqo
{
// The standalone vocal lane's effect chain: lane volume, a reverb send and a tempo-synchronised
// stereo echo. It follows setting changes with 20 ms ramps and lets its tails ring out after
// the live input ends, for a bounded time. Each instance belongs to one thread at a time:
// prepare on any thread while nothing processes, then reset and process on the thread that owns it.
class StandaloneVocalEffects
{
public:
    // Sizes the echo lines for the rate (44100 when it is not a usable rate) and applies the
    // settings at once. Allocates; never on the audio thread.
    void prepare (double sampleRate, VocalLaneSettings settings);

    // Applies the settings at once and forgets every echo and tail. Audio thread; allocates nothing.
    void reset (VocalLaneSettings settings) noexcept;

    // Processes the whole buffer in place: its first liveSamples samples (all of them when
    // negative) carry live input, after them the tails run until they have died away or their
    // time is up, and whatever follows is silence. Returns how many leading samples carry
    // output (live plus tail). Audio thread; allocates nothing.
    int process (juce::AudioBuffer<float>& buffer, VocalLaneSettings settings, int liveSamples) noexcept;

    // Samples the tails may still run after the live input; the export asks whether any remain.
    std::int64_t tailSamplesRemaining() const noexcept { return tailRemaining; }

    double getSampleRate() const noexcept { return sampleRate; }

    // The reverb's room size for a decay in seconds: 0.55 at the default 1.6 s.
    static float roomSizeForDecay (float decaySeconds) noexcept;

    // The settings as the chain uses them: a non-finite value takes its default, the rest is
    // clamped to its range.
    static VocalLaneSettings usable (VocalLaneSettings settings) noexcept;

private:
    void applyReverbParameters (float decay) noexcept;
    double echoSamples (const VocalLaneSettings& settings) const noexcept;
    std::int64_t tailSamplesFor (const VocalLaneSettings& settings) const noexcept;
    float readEcho (const std::vector<float>& line, double readPosition) const noexcept;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    double sampleRate = 44100.0;
    juce::Reverb reverb;
    float decayInUse = VocalLaneSettings {}.decay;
    std::vector<float> leftEcho, rightEcho;
    std::uint64_t writePosition = 0;
    int filled = 0;
    std::int64_t tailRemaining = 0;
    std::int64_t quietRun = 0;
    std::int64_t tailLength = 0;
    bool wetActive = false;
    bool echoActive = false;
    float leftFilter = 0.0f;
    float rightFilter = 0.0f;
    Ramp volume, reverbSend, echoSend, echoTime, feedback;
};
} // namespace teqo
