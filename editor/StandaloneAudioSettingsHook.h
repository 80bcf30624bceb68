#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace teqo
{
// What the drawer's audio page needs of the standalone audio settings view: the view itself,
// its availability refresh and what decides the room it takes. Message thread.
class DrawerAudioSettings : public juce::Component
{
public:
    // Enables what may change now and sets the view's message.
    virtual void refreshAvailability() = 0;

    // The device types the device manager offers (scanned first when needed).
    virtual int deviceTypeCount() = 0;

    // A device is open and has a control panel of its own.
    virtual bool openDeviceHasControlPanel() = 0;
};

// Makes the drawer's audio settings view for a processor (nothing when the standalone holder
// does not run it); canChange is false while devices must not change. Set once at start-up by
// the standalone program; the plug-in leaves it empty. Message thread.
using StandaloneAudioSettingsFactory =
    std::function<std::unique_ptr<DrawerAudioSettings> (juce::AudioProcessor&, std::function<bool()> canChange)>;

inline StandaloneAudioSettingsFactory& standaloneAudioSettingsFactory()
{
    static StandaloneAudioSettingsFactory made;
    return made;
}
} // namespace teqo
