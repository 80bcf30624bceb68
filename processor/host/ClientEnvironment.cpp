#include "processor/host/ClientEnvironment.h"

#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
// The framework's wrapper type names, indexed by the wrapper type's value.
constexpr const char* wrapperNames[] { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
constexpr int standaloneWrapper = 6;
} // namespace

ClientEnvironment clientEnvironment (int wrapperType, const juce::String& hostDescription)
{
    ClientEnvironment environment;

    if (wrapperType >= 0 && wrapperType < (int) std::size (wrapperNames))
        environment.format = wrapperNames[wrapperType];

    if (wrapperType == standaloneWrapper)
        environment.daw = "Standalone";
    else if (hostDescription != unknownHostDescription)
        environment.daw = hostDescription;

    environment.os = clientOperatingSystem().replace ("Mac OSX", "macOS");
    return environment;
}
} // namespace teqo
