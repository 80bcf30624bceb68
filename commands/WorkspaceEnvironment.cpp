#include "commands/WorkspaceEnvironment.h"

#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
// The framework's wrapper type names, indexed by the wrapper type's value.
constexpr const char* wrapperNames[] { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
constexpr int standaloneWrapper = 6;

// What the framework calls a host it does not recognise.
constexpr const char* unknownHost = "Unknown";
} // namespace

WorkspaceEnvironment workspaceEnvironment (int wrapperType, const juce::String& hostDescription)
{
    WorkspaceEnvironment environment;

    if (wrapperType >= 0 && wrapperType < (int) std::size (wrapperNames))
        environment.format = wrapperNames[wrapperType];

    if (wrapperType == standaloneWrapper)
        environment.daw = "Standalone";
    else if (hostDescription != unknownHost)
        environment.daw = hostDescription;

    environment.os = clientOperatingSystem().replace ("Mac OSX", "macOS");
    return environment;
}
} // namespace teqo
