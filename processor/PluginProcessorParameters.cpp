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

namespace
{
// Transpose moves in whole semitones: hosts show it as 25 steps, not as a continuous control.
class TransposeParameter final : public juce::AudioParameterInt
{
public:
    TransposeParameter() : juce::AudioParameterInt (juce::ParameterID { "transpose", 0 }, "Transpose", -12, 12, 0) {}

    bool isDiscrete() const override { return true; }
    int getNumSteps() const override { return 25; }
};
} // namespace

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
    layout.add (std::make_unique<TransposeParameter>());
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

void AudioPluginAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // The parameters themselves; hosts call this on the audio thread too, so it touches only
    // atomics. Timing and transpose are read where they are used.
    workspaceStateChanged.store (true);

    if (parameterIndex == blendParameter->getParameterIndex())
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
