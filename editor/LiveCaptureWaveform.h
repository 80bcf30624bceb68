#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

class AudioPluginAudioProcessor;

namespace teqo
{
// The waveform of a take while it records, read from the peak table the audio thread publishes
// (a positive and a negative peak per samplesPerPeak samples). It never touches the take's
// buffer, and starts over whenever the table is prepared for another take. Message thread.
class LiveCaptureWaveform
{
public:
    // Copies the peaks published since the last call; true when there is anything new.
    bool update (const AudioPluginAudioProcessor& processor);

    // Draws the peaks read so far, scaled so that `area` spans `seconds` of the take.
    void draw (juce::Graphics& g, juce::Rectangle<float> area, double seconds, juce::Colour colour) const;

    // Seconds of the take the peaks cover so far.
    double coveredSeconds() const noexcept;

    // The peaks read so far, positive and negative peak per pair.
    const std::vector<float>& peakPairs() const noexcept { return pairs; }

private:
    std::uint64_t generation = 0;
    bool started = false;
    int samplesRead = 0;
    int samplesPerPeak = 256;
    double rate = 44100.0;
    std::vector<float> pairs;
};

// Whether a take of `recordedSeconds` has run past the recording limit; a limit of 0 or less
// sets none.
bool recordingOverLimit (double recordedSeconds, int limitSeconds) noexcept;
} // namespace teqo
