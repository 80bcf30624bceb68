#include "processor/host/HostingDawInfo.h"

#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
// What the framework calls a host it does not recognise.
constexpr const char* unknownHost = "Unknown";
} // namespace

juce::String hostingDawInfo (juce::AudioProcessor::WrapperType wrapper, const juce::String& hostDescription)
{
    const auto label = wrapper == juce::AudioProcessor::wrapperType_Standalone ? "Standalone"
                     : wrapper == juce::AudioProcessor::wrapperType_AudioUnit  ? "AudioUnit"
                     : wrapper == juce::AudioProcessor::wrapperType_VST3       ? "VST3"
                                                                               : "Unknown";
    const auto host = hostDescription.isEmpty() ? juce::String (unknownHost) : hostDescription;
    return host + "(" + label + ")";
}

juce::String hostingDawInfo (juce::AudioProcessor::WrapperType wrapper)
{
    return hostingDawInfo (wrapper, juce::PluginHostType().getHostDescription());
}

ClientEnvironment clientEnvironment (juce::AudioProcessor::WrapperType wrapper, const juce::String& hostDescription)
{
    ClientEnvironment environment;

    // The framework's table covers the wrapper values it defines and asserts on any other.
    if (wrapper >= juce::AudioProcessor::wrapperType_Undefined && wrapper <= juce::AudioProcessor::wrapperType_LV2)
        environment.format = juce::AudioProcessor::getWrapperTypeDescription (wrapper);

    if (wrapper == juce::AudioProcessor::wrapperType_Standalone)
        environment.daw = "Standalone";
    else if (hostDescription != unknownHost)
        environment.daw = hostDescription;

    // The system's own name and version; a macOS text reads "macOS" where the framework says "Mac OSX".
    environment.os = clientOperatingSystem().replace ("Mac OSX", "macOS");
    return environment;
}

ClientEnvironment clientEnvironment (juce::AudioProcessor::WrapperType wrapper)
{
    return clientEnvironment (wrapper, juce::PluginHostType().getHostDescription());
}
} // namespace teqo
