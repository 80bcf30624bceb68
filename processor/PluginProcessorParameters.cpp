// Buses, host parameters, programs and the saved parameter tree.

#include "processor/PluginProcessor.h"

#include <limits>

namespace teqo
{
std::unique_ptr<juce::AudioParameterFloat> workspaceBlendParameter()
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "blend", 1 }, "Blend", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("%")
            .withStringFromValueFunction ([] (float value, int) { return juce::String (value * 100.0f, 1); })
            .withValueFromStringFunction ([] (const juce::String& text) { return text.getFloatValue() / 100.0f; }));
}
} // namespace teqo

juce::AudioProcessor::BusesProperties AudioPluginAudioProcessor::defaultBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessorValueTreeState::ParameterLayout AudioPluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "timing", 0 }, "Timing",
                                                             juce::NormalisableRange<float> (0.0f, 50.0f, 0.1f, 0.7f),
                                                             0.0f));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "transpose", 0 }, "Transpose",
                                                           -12, 12, 0));
    layout.add (teqo::workspaceBlendParameter());
    return layout;
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void AudioPluginAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    workspaceStateChanged.store (true);

    if (parameterID == "blend")
        applyBlend (newValue);
}

void AudioPluginAudioProcessor::parameterValueChanged (int, float newValue)
{
    // The blend parameter itself; hosts call this on the audio thread too, so it touches
    // only atomics.
    workspaceStateChanged.store (true);
    applyBlend (blendParameter->convertFrom0to1 (newValue));
}

void AudioPluginAudioProcessor::applyBlend (float newValue) noexcept
{
    // A non-finite blend from a host or the page keeps the last good one.
    if (! (std::abs (newValue) <= std::numeric_limits<float>::max()))
        return;

    standaloneClipBlend.exchange (juce::jlimit (0.0f, 1.0f, newValue));
    blendSilent.exchange (newValue <= 0.0f);
}
