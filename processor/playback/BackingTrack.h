#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace teqo
{
// A placed backing track as the audio callback sees it: immutable once handed over, read on
// the audio thread without locking or allocating. The standalone audio tools load and
// implement it.
class BackingTrackData
{
public:
    virtual ~BackingTrackData() = default;

    // Adds the track's audio for [timelineSample, timelineSample + block length) into every
    // channel of buffer, scaled sample by sample by gain (fixedGain only without a ramp);
    // samples outside the track add nothing. The ramp advances by the whole block.
    virtual void add (juce::AudioBuffer<float>& buffer,
                      long long timelineSample,
                      juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>* gain,
                      float fixedGain) const noexcept = 0;

    // The rate the track was loaded at; it plays only when the device runs at this rate.
    virtual double sampleRate() const noexcept = 0;
};
} // namespace teqo
