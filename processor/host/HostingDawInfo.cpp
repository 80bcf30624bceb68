#include "processor/host/HostingDawInfo.h"

namespace teqo
{
juce::String hostingDawInfo (juce::AudioProcessor::WrapperType wrapper, const juce::String& hostDescription)
{
    const auto label = wrapper == juce::AudioProcessor::wrapperType_Standalone ? "Standalone"
                     : wrapper == juce::AudioProcessor::wrapperType_AudioUnit  ? "AudioUnit"
                     : wrapper == juce::AudioProcessor::wrapperType_VST3       ? "VST3"
                                                                               : "Unknown";
    const auto host = hostDescription.isEmpty() ? juce::String (unknownHostDescription) : hostDescription;
    return host + "(" + label + ")";
}

juce::String hostingDawInfo (juce::AudioProcessor::WrapperType wrapper)
{
    return hostingDawInfo (wrapper, juce::PluginHostType().getHostDescription());
}

ClientEnvironment clientEnvironment (juce::AudioProcessor::WrapperType wrapper)
{
    return clientEnvironment ((int) wrapper, juce::PluginHostType().getHostDescription());
}
} // namespace teqo
