#pragma once

#include "processor/playback/StandaloneMonitorTuning.h"
#include "processor/playback/StandaloneVocalEffects.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace teqo
{
// The standalone program's microphone monitor: the first input channel of each device block,
// faded in over 5 ms, pitch-corrected live, made stereo and run through the monitor's own copy
// of the vocal-lane effects, into a buffer of its own that the callback adds to the output.
// Prepared on the message thread while the device is stopped; then the audio thread alone runs it.
class StandaloneMicrophoneMonitor
{
public:
    // What the processor decides for one block.
    struct Block
    {
        bool shouldRun = false;          // standalone main, monitoring on, no Bluetooth route, realtime
        std::uint64_t generation = 0;    // grows each time monitoring is switched on
        float tuningAmount = 0.0f;
        int tuningKey = 0;
        int tuningScale = 0;
        VocalLaneSettings lane;
    };

    // Sizes the buffer to two channels of max(block size, 65536) samples, prepares the effects
    // and builds a new tuning state for the rate. Allocates; never on the audio thread.
    void prepare (double sampleRate, int samplesPerBlock, VocalLaneSettings lane);

    // Produces this block's monitor signal from channel 0 of the device input, or none.
    // Audio thread; allocates nothing.
    void process (const juce::AudioBuffer<float>& input, const Block& block) noexcept;

    // Adds this block's monitor signal to the output at unity gain, the monitor's left
    // channel to even outputs and its right to odd ones. Audio thread.
    void mixInto (juce::AudioBuffer<float>& output) const noexcept;

    // Monitor samples this block produced; 0 when the monitor did not run.
    int producedSamples() const noexcept { return sampleCount; }

    // True when it ran in the last block.
    bool isActive() const noexcept { return active; }

    // True once prepared with room for samples; monitoring can only start then.
    bool hasBuffer() const noexcept { return buffer.getNumSamples() > 0; }

    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }
    const StandaloneMonitorTuning* getTuning() const noexcept { return tuning.get(); }

private:
    void reset (const VocalLaneSettings& lane) noexcept;

    juce::AudioBuffer<float> buffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fade;
    StandaloneVocalEffects effects;
    std::unique_ptr<StandaloneMonitorTuning> tuning;
    int sampleCount = 0;
    bool active = false;
    std::uint64_t seenGeneration = 0;
};
} // namespace teqo
