#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace teqo
{
// The last stage of the standalone program's output: a safety limiter that keeps every
// sample at or below -1 dBFS, then the playback volume, ramped over 20 ms. Audio thread,
// except prepare(); owns no buffers, so it never allocates.
class StandaloneOutputStage
{
public:
    // Below this peak (-2 dBFS) the limiter leaves the signal alone.
    static constexpr double kneePeak = 0.794328235;
    // The highest peak the limiter lets through (-1 dBFS).
    static constexpr double ceiling = 0.8912509;

    // Sets the ramp length and the limiter's 80 ms recovery for the device rate, jumps the
    // volume to `volume` and releases the limiter. Not while process() runs.
    void prepare (double sampleRate, float volume) noexcept;

    // Jumps the volume ramp to `volume` and releases the limiter; the start of playback or a
    // seek, where a ramp or a held gain from before would be heard as a glitch. Audio thread.
    void reset (float volume) noexcept;

    // Limits and scales the block in place; non-finite samples become silence first.
    // With no channels the limiter still recovers and the ramp still advances. Audio thread.
    void process (juce::AudioBuffer<float>& buffer, float volume) noexcept;

    // The gain the limiter would apply now (1 when idle).
    double limiterGain() const noexcept { return gain; }

    // The per-sample recovery coefficient of the limiter for a rate (44100 when the rate is
    // not a finite positive normal number).
    static double releaseCoefficient (double sampleRate) noexcept;

    // The limiter's gain for a sample whose largest magnitude over the channels is `peak`.
    static double targetGain (double peak) noexcept;

private:
    double gain = 1.0;
    double release = releaseCoefficient (44100.0);
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> volumeRamp { 0.25f };
};
} // namespace teqo
