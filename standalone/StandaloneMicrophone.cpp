#include "standalone/StandaloneMicrophone.h"

#include "processor/PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <algorithm>

namespace teqo
{
namespace
{
class HolderAudioHost final : public StandaloneAudioHost
{
public:
    explicit HolderAudioHost (juce::StandalonePluginHolder& holderToUse) : holder (holderToUse) {}

    bool holds (const AudioPluginAudioProcessor& processor) const override { return holder.processor.get() == &processor; }
    juce::AudioDeviceManager& devices() override { return holder.deviceManager; }

    void unmuteInput() override
    {
        holder.getMuteInputValue().setValue (false);
        holder.muteInput = false;
    }

private:
    juce::StandalonePluginHolder& holder;
};

bool hasActiveInput (juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && ! device->getActiveInputChannels().isZero();
}

// Gives the device an input when it has none: the type's default input when no input device is
// named, with its default channels, applied as the user's choice.
juce::Result openAnInput (StandaloneAudioHost& host)
{
    auto& devices = host.devices();

    if (hasActiveInput (devices))
        return juce::Result::ok();

    auto setup = devices.getAudioDeviceSetup();

    if (auto* type = devices.getCurrentDeviceTypeObject(); setup.inputDeviceName.isEmpty() && type != nullptr)
    {
        const auto names = type->getDeviceNames (true);
        const auto index = type->getDefaultDeviceIndex (true);

        if (juce::isPositiveAndBelow (index, names.size()))
            setup.inputDeviceName = names[index];
    }

    setup.useDefaultInputChannels = true;
    const auto error = devices.setAudioDeviceSetup (setup, true);

    // The framework's own error text means nothing to the singer.
    if (error.isEmpty() && hasActiveInput (devices))
        return juce::Result::ok();

    return juce::Result::fail (noInputMessage);
}

bool activeChannels (juce::AudioIODevice& device, bool input)
{
    return ! (input ? device.getActiveInputChannels() : device.getActiveOutputChannels()).isZero();
}

bool nativeRouteIsBluetooth (juce::AudioIODeviceType& type, juce::AudioIODevice& device, bool input, CoreAudioDeviceTable* table)
{
    if (type.getTypeName() != "CoreAudio" || table == nullptr)
        return false;

    const auto index = type.getIndexOfDevice (&device, input);
    const auto names = type.getDeviceNames (input);

    if (! juce::isPositiveAndBelow (index, names.size()))
        return false;

    // The framework's own name list, rebuilt with ids so its numbered duplicates match.
    juce::StringArray keptNames;
    std::vector<std::uint32_t> keptIds;

    for (const auto id : table->deviceIds())
    {
        const auto name = table->name (id);

        if (name.startsWith ("_JucePrivateAggregateDevice_") || ! table->hasChannels (id, input))
            continue;

        keptNames.add (name);
        keptIds.push_back (id);
    }

    keptNames.appendNumbersToDuplicates (false, true);
    const auto found = keptNames.indexOf (names[index], false);

    if (found < 0 || (size_t) found >= keptIds.size())
        return false;

    return audioRouteContainsBluetooth (keptIds[(size_t) found], [table] (std::uint32_t id) { return table->route (id); });
}

bool walk (std::uint32_t id, const std::function<AudioRouteDevice (std::uint32_t)>& route, std::vector<std::uint32_t>& visited)
{
    constexpr size_t maxDevices = 64;

    if (id == 0 || visited.size() >= maxDevices || std::find (visited.begin(), visited.end(), id) != visited.end())
        return false;

    visited.push_back (id);
    const auto device = route (id);

    if (device.kind == 1)
        return true;

    if (device.kind == 2)
        for (const auto sub : device.subDevices)
            if (walk (sub, route, visited))
                return true;

    return false;
}

class MonitoringDevices final : public StandaloneMonitoringDevices,
                                private juce::ChangeListener,
                                private juce::Timer
{
public:
    MonitoringDevices (AudioPluginAudioProcessor& processorToWatch, StandaloneAudioHost& hostToUse,
                       CoreAudioDeviceTable* tableToUse, std::function<void()> onChangeToCall)
        : processor (processorToWatch), devices (hostToUse.devices()), table (tableToUse), onChange (std::move (onChangeToCall))
    {
        devices.addChangeListener (this);
        refresh();
        startTimer (250);
    }

    ~MonitoringDevices() override
    {
        stopTimer();
        devices.removeChangeListener (this);
    }

private:
    void refresh()
    {
        const auto before = processor.monitorRouteBlocked.load();
        const auto now = standaloneDevicesUseBluetooth (devices, table);

        if (processor.isStandaloneMainProcessor() && processor.monitorRouteBlocked.exchange (now) != now)
            processor.setStandaloneMonitoring (false);

        if (processor.monitorRouteBlocked.load() != before && onChange != nullptr)
            onChange();
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        refresh();

        if (onChange != nullptr)
            onChange();
    }

    void timerCallback() override { refresh(); }

    AudioPluginAudioProcessor& processor;
    juce::AudioDeviceManager& devices;
    CoreAudioDeviceTable* const table;
    const std::function<void()> onChange;
};
} // namespace

StandaloneAudioHost* standaloneAudioHost()
{
    // One adapter per holder; the holder lives for the whole standalone program.
    static std::unique_ptr<HolderAudioHost> adapter;
    static juce::StandalonePluginHolder* adapted = nullptr;
    auto* holder = juce::StandalonePluginHolder::getInstance();

    if (holder == nullptr)
        return nullptr;

    if (holder != adapted)
    {
        adapter = std::make_unique<HolderAudioHost> (*holder);
        adapted = holder;
    }

    return adapter.get();
}

CoreAudioDeviceTable* systemCoreAudioDeviceTable()
{
    return nullptr;
}

void requestStandaloneInput (AudioPluginAudioProcessor& processor, std::function<void (juce::Result)> done,
                             std::function<bool()> stillWanted)
{
    requestStandaloneInput (processor, systemMicrophoneAccess(), standaloneAudioHost(), std::move (done), std::move (stillWanted));
}

void requestStandaloneInput (AudioPluginAudioProcessor& processor, MicrophoneAccess& access, StandaloneAudioHost* host,
                             std::function<void (juce::Result)> done, std::function<bool()> stillWanted)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::WeakReference<AudioPluginAudioProcessor> weak (&processor);

    requestComputerMicrophonePermission (access, [weak, host, done = std::move (done), stillWanted = std::move (stillWanted)] (bool granted)
    {
        auto* owner = weak.get();

        if (owner == nullptr || (stillWanted != nullptr && ! stillWanted()))
            return;

        if (! granted)
            return done (juce::Result::fail (microphoneDeniedMessage));

        if (host == nullptr || ! host->holds (*owner))
            return done (juce::Result::fail (standaloneOnlyMessage));

        const auto opened = openAnInput (*host);

        if (opened.wasOk())
            host->unmuteInput();

        done (opened);
    });
}

void requestStandaloneReferenceInput (AudioPluginAudioProcessor& processor, std::function<bool()> stillWanted,
                                      std::function<void (juce::Result, juce::AudioDeviceManager*)> done)
{
    requestStandaloneReferenceInput (processor, systemMicrophoneAccess(), standaloneAudioHost(), std::move (stillWanted), std::move (done));
}

void requestStandaloneReferenceInput (AudioPluginAudioProcessor& processor, MicrophoneAccess& access, StandaloneAudioHost* host,
                                      std::function<bool()> stillWanted,
                                      std::function<void (juce::Result, juce::AudioDeviceManager*)> done)
{
    const juce::WeakReference<AudioPluginAudioProcessor> weak (&processor);
    auto completion = [weak, host, stillWanted, done = std::move (done)] (juce::Result result)
    {
        auto* owner = weak.get();

        if (owner == nullptr || ! stillWanted())
            return;

        done (result, host != nullptr && host->holds (*owner) ? &host->devices() : nullptr);
    };

    requestStandaloneInput (processor, access, host, std::move (completion), stillWanted);
}

bool audioRouteContainsBluetooth (std::uint32_t id, const std::function<AudioRouteDevice (std::uint32_t)>& route)
{
    std::vector<std::uint32_t> visited;
    return walk (id, route, visited);
}

bool standaloneDevicesUseBluetooth (juce::AudioDeviceManager& devices)
{
    return standaloneDevicesUseBluetooth (devices, systemCoreAudioDeviceTable());
}

bool standaloneDevicesUseBluetooth (juce::AudioDeviceManager& devices, CoreAudioDeviceTable* table)
{
    const auto& types = devices.getAvailableDeviceTypes();

    if (types.isEmpty())
        return false;

    auto* type = types.getFirst();

    for (auto* candidate : types)
        if (candidate->getTypeName() == devices.getCurrentAudioDeviceType())
        {
            type = candidate;
            break;
        }

    auto* device = devices.getCurrentAudioDevice();

    if (device == nullptr)
        return false;

    if (activeChannels (*device, true) && nativeRouteIsBluetooth (*type, *device, true, table))
        return true;

    return activeChannels (*device, false) && nativeRouteIsBluetooth (*type, *device, false, table);
}

bool refreshStandaloneMonitoringRoute (AudioPluginAudioProcessor& processor)
{
    return refreshStandaloneMonitoringRoute (processor, standaloneAudioHost(), systemCoreAudioDeviceTable());
}

bool refreshStandaloneMonitoringRoute (AudioPluginAudioProcessor& processor, StandaloneAudioHost* host, CoreAudioDeviceTable* table)
{
    if (host != nullptr && host->holds (processor))
    {
        const auto now = standaloneDevicesUseBluetooth (host->devices(), table);

        if (processor.isStandaloneMainProcessor() && processor.monitorRouteBlocked.exchange (now) != now)
            processor.setStandaloneMonitoring (false);
    }

    return processor.monitorRouteBlocked.load();
}

std::unique_ptr<StandaloneMonitoringDevices> createStandaloneMonitoringDevices (AudioPluginAudioProcessor& processor,
                                                                               std::function<void()> onChange)
{
    return createStandaloneMonitoringDevices (processor, std::move (onChange), standaloneAudioHost(), systemCoreAudioDeviceTable());
}

std::unique_ptr<StandaloneMonitoringDevices> createStandaloneMonitoringDevices (AudioPluginAudioProcessor& processor,
                                                                               std::function<void()> onChange,
                                                                               StandaloneAudioHost* host,
                                                                               CoreAudioDeviceTable* table)
{
    if (host == nullptr || ! host->holds (processor))
        return {};

    return std::make_unique<MonitoringDevices> (processor, *host, table, std::move (onChange));
}
} // namespace teqo
