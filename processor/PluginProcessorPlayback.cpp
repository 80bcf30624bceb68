// The audio callback and the preparation of audio resources.

#include "processor/PluginProcessor.h"

namespace
{
// Clears the processor's in-block flag on every way out of the callback.
struct AudioBlockScope
{
    explicit AudioBlockScope (std::atomic<bool>& flagToUse) noexcept
        : flag (flagToUse)
    {
        flag.store (true);
    }

    ~AudioBlockScope() { flag.store (false); }

    AudioBlockScope (const AudioBlockScope&) = delete;
    AudioBlockScope& operator= (const AudioBlockScope&) = delete;

    std::atomic<bool>& flag;
};
} // namespace

void AudioPluginAudioProcessor::prepareToPlay (double, int) {}

void AudioPluginAudioProcessor::releaseResources() {}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const AudioBlockScope block (inProcessBlock);

    if (wrapperType == wrapperType_Standalone && ! isBoundToARA())
    {
        // The standalone program plays its own audio; the microphone reaches the output
        // only through the monitor.
        buffer.clear();
        return;
    }

    // In a host the input passes through; extra output channels carry silence.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}
