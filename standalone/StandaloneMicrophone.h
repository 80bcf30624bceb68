#pragma once

#include "editor/StandaloneMonitoringDevices.h"
#include "platform/PlatformQueries.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AudioPluginAudioProcessor;

namespace teqo
{
inline constexpr const char* microphoneDeniedMessage = "Enable microphone access to record audio.";
inline constexpr const char* standaloneOnlyMessage = "Open the standalone app to record from your microphone.";
inline constexpr const char* noInputMessage = "Choose an available microphone in Audio input & output, then record again.";

// What the microphone request and the route rule need of the standalone program's holder: which
// processor it runs, its device manager and the input mute.
class StandaloneAudioHost
{
public:
    virtual ~StandaloneAudioHost() = default;
    virtual bool holds (const AudioPluginAudioProcessor& processor) const = 0;
    virtual juce::AudioDeviceManager& devices() = 0;
    // Stores "shouldMuteInput" as false, then lets the input through.
    virtual void unmuteInput() = 0;
};

// The framework's standalone holder of this process, or null (the plug-in, or before start-up).
StandaloneAudioHost* standaloneAudioHost();

// Asks for the microphone and makes sure the standalone device has an active input, choosing
// the type's default input when none is set; unmutes the input on success. done runs at most
// once on the message thread, possibly before this returns, and never once the processor has
// gone or stillWanted (may be empty) returns false. Message thread.
void requestStandaloneInput (AudioPluginAudioProcessor& processor, std::function<void (juce::Result)> done,
                             std::function<bool()> stillWanted);
void requestStandaloneInput (AudioPluginAudioProcessor& processor, MicrophoneAccess& access, StandaloneAudioHost* host,
                             std::function<void (juce::Result)> done, std::function<bool()> stillWanted);

// The same request for a clone reference recording; done also gets the holder's device manager
// when the holder runs the processor, else null. stillWanted is asked again before done.
void requestStandaloneReferenceInput (AudioPluginAudioProcessor& processor, std::function<bool()> stillWanted,
                                      std::function<void (juce::Result, juce::AudioDeviceManager*)> done);
void requestStandaloneReferenceInput (AudioPluginAudioProcessor& processor, MicrophoneAccess& access, StandaloneAudioHost* host,
                                      std::function<bool()> stillWanted,
                                      std::function<void (juce::Result, juce::AudioDeviceManager*)> done);

//==============================================================================
// The Bluetooth route rule. Only the "CoreAudio" device type can report a Bluetooth route, so
// ALSA and JACK routes never count; this platform has no CoreAudio reads.

// One CoreAudio device as the route walk sees it.
struct AudioRouteDevice
{
    int kind = 0; // 0 other, 1 Bluetooth, 2 aggregate
    std::vector<std::uint32_t> subDevices;
};

// The system's audio device table, as CoreAudio reports it.
class CoreAudioDeviceTable
{
public:
    virtual ~CoreAudioDeviceTable() = default;
    // Every device id of the system object, in its order.
    virtual std::vector<std::uint32_t> deviceIds() = 0;
    // The device's name; empty when unreadable.
    virtual juce::String name (std::uint32_t id) = 0;
    // True when the device has a readable stream configuration on this side with a channel.
    virtual bool hasChannels (std::uint32_t id, bool input) = 0;
    // The transport classification of the device.
    virtual AudioRouteDevice route (std::uint32_t id) = 0;
};

// This platform's table; null where there is no CoreAudio.
CoreAudioDeviceTable* systemCoreAudioDeviceTable();

// A depth-first walk through aggregates, at most 64 devices and each once: true when a
// Bluetooth device is reached. Any thread.
bool audioRouteContainsBluetooth (std::uint32_t id, const std::function<AudioRouteDevice (std::uint32_t)>& route);

// True when the current device's active input side, or else its active output side, goes over
// Bluetooth. Message thread.
bool standaloneDevicesUseBluetooth (juce::AudioDeviceManager& devices);
bool standaloneDevicesUseBluetooth (juce::AudioDeviceManager& devices, CoreAudioDeviceTable* table);

// Re-evaluates the route of the holder's devices into the processor's route flag, switching
// monitoring off when it changes; returns the flag. Message thread.
bool refreshStandaloneMonitoringRoute (AudioPluginAudioProcessor& processor);
bool refreshStandaloneMonitoringRoute (AudioPluginAudioProcessor& processor, StandaloneAudioHost* host, CoreAudioDeviceTable* table);

// The route watcher: refreshes on every change of the holder's devices and every 250 ms, and
// calls onChange when the flag flips and after every device change. Empty when the holder does
// not run the processor. Message thread.
std::unique_ptr<StandaloneMonitoringDevices> createStandaloneMonitoringDevices (AudioPluginAudioProcessor& processor,
                                                                               std::function<void()> onChange);
std::unique_ptr<StandaloneMonitoringDevices> createStandaloneMonitoringDevices (AudioPluginAudioProcessor& processor,
                                                                               std::function<void()> onChange,
                                                                               StandaloneAudioHost* host,
                                                                               CoreAudioDeviceTable* table);
} // namespace teqo
