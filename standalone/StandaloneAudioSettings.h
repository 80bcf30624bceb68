#pragma once

#include "editor/StandaloneAudioSettingsHook.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace teqo
{
// The standalone program's audio device panel on the drawer's audio page: audio system,
// microphone, input channel, playback device, output pair, rate and buffer size, and the
// device's own control panel. Every change is applied at once and undone when the device will
// not open. Message thread.
class StandaloneAudioSettings final : public DrawerAudioSettings,
                                      private juce::ChangeListener
{
public:
    inline static const juce::String notAllowedMessage { "Finish recording or processing to change audio devices." };
    inline static const juce::String refusedMessage { juce::CharPointer_UTF8 ("Couldn\xe2\x80\x99t open that device. Choose another microphone or playback device.") };
    inline static const juce::String monitoringMessage { "Device changes turn microphone monitoring off." };
    inline static const juce::String noDeviceMessage { "Choose an available playback device to hear your clips." };

    // canChange (may be empty) forbids changes while false; onChange (may be empty) runs before
    // every change is applied.
    StandaloneAudioSettings (juce::AudioDeviceManager& devices, std::function<bool()> canChange, std::function<void()> onChange);
    ~StandaloneAudioSettings() override;

    // Rebuilds every box from the device manager and selects the current values.
    void refresh();

    // Enables the controls that may change now and sets the message.
    void refreshAvailability() override;

    int deviceTypeCount() override { return devices.getAvailableDeviceTypes().size(); }
    bool openDeviceHasControlPanel() override
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr && device->hasControlPanel();
    }

    // Clears the box, lists "None" (1) and the names (from 2), and selects the current name or
    // "None"; a current name that is not listed is shown with " (unavailable)".
    static void fillDevice (juce::ComboBox& box, const juce::StringArray& names, const juce::String& current);

    void resized() override;

    juce::ComboBox audioSystemBox, microphoneBox, inputChannelBox, playbackBox, outputChannelsBox, sampleRateBox, bufferSizeBox;
    juce::Label audioSystemLabel, microphoneLabel, inputChannelLabel, playbackLabel, outputChannelsLabel, sampleRateLabel, bufferSizeLabel, messageLabel;
    juce::TextButton controlPanelButton { "Open device control panel" };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool allowed() const;
    // The shared start of every box handler: false when the change is not allowed now.
    bool beginChange();
    void apply (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change);
    void changeDevice (bool input);
    void changeAudioSystem();
    void openControlPanel();
    juce::AudioIODeviceType* currentType();

    juce::AudioDeviceManager& devices;
    const std::function<bool()> canChange;
    const std::function<void()> onChange;
    juce::Array<double> sampleRates;
    juce::Array<int> bufferSizes;
    juce::String deviceError;
};

// The panel on the standalone holder's devices when the holder runs this processor, else
// nothing; its changes first switch microphone monitoring off. Message thread.
std::unique_ptr<StandaloneAudioSettings> createStandaloneAudioSettings (juce::AudioProcessor& processor, std::function<bool()> canChange);
} // namespace teqo
