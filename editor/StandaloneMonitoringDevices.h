#pragma once

#include <functional>
#include <memory>

class AudioPluginAudioProcessor;

namespace teqo
{
// The standalone program's watcher of the monitoring route; the editor keeps one for its
// lifetime and never looks inside.
class StandaloneMonitoringDevices
{
public:
    virtual ~StandaloneMonitoringDevices() = default;
};

// Makes the watcher for the standalone main instance, calling onChange on the message thread
// after device changes; set once at start-up by the standalone program (the plug-in has none, and
// an unset factory makes no watcher). Message thread.
using StandaloneMonitoringDevicesFactory =
    std::function<std::unique_ptr<StandaloneMonitoringDevices> (AudioPluginAudioProcessor&, std::function<void()>)>;

inline StandaloneMonitoringDevicesFactory& standaloneMonitoringDevicesFactory()
{
    static StandaloneMonitoringDevicesFactory made;
    return made;
}
} // namespace teqo
