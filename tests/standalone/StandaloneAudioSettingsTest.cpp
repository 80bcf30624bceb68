#include "standalone/StandaloneAudioSettings.h"

#include "tests/web/FakeAudioInput.h"
#include "theme/WorkspaceTheme.h"

#include <gtest/gtest.h>

namespace
{
using Spec = teqo::test::FakeTableDevice::Spec;
using Panel = teqo::StandaloneAudioSettings;

// A real device manager over scripted device types.
struct Devices
{
    explicit Devices (std::vector<std::pair<juce::String, std::vector<Spec>>> types)
    {
        for (auto& [name, specs] : types)
            manager.addAudioDeviceType (std::make_unique<teqo::test::FakeTableDeviceType> (name, specs));

        manager.initialise (2, 2, nullptr, false);
        manager.setCurrentAudioDeviceType (types.front().first, true);
    }

    juce::String open (const juce::String& input, const juce::String& output) { return teqo::test::openDevices (manager, input, output); }

    juce::AudioDeviceManager manager;
};

juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

std::vector<Spec> interfaceAndSpeakers()
{
    return { Spec { "Interface", 2, 3, { 44100.0, 48000.0 } }, Spec { "Speakers", 0, 2, { 48000.0 } },
             Spec { "Broken", 1, 2, { 48000.0 }, true } };
}

TEST (StandaloneAudioSettings, WithOneDeviceTypeEveryRowMovesUpBy76)
{
    Devices one ({ { "ALSA", interfaceAndSpeakers() } });
    Devices two ({ { "ALSA", interfaceAndSpeakers() }, { "JACK", interfaceAndSpeakers() } });

    Panel single (one.manager, {}, {});
    Panel both (two.manager, {}, {});
    single.setSize (320, 600);
    both.setSize (320, 600);

    EXPECT_FALSE (single.audioSystemBox.isVisible());
    EXPECT_TRUE (both.audioSystemBox.isVisible());
    EXPECT_EQ (itemsOf (both.audioSystemBox), juce::StringArray ({ "ALSA", "JACK" }));

    for (const auto box : std::initializer_list<juce::ComboBox Panel::*> { &Panel::microphoneBox, &Panel::inputChannelBox, &Panel::playbackBox,
                                                                         &Panel::outputChannelsBox, &Panel::sampleRateBox, &Panel::bufferSizeBox })
        EXPECT_EQ ((both.*box).getY() - (single.*box).getY(), 76);

    EXPECT_EQ (both.messageLabel.getY() - single.messageLabel.getY(), 76);
    EXPECT_EQ (single.microphoneBox.getBounds(), juce::Rectangle<int> (0, 25, 320, 36));
    EXPECT_EQ (single.sampleRateBox.getBounds(), juce::Rectangle<int> (0, 329, 154, 36));
    EXPECT_EQ (single.bufferSizeBox.getBounds(), juce::Rectangle<int> (166, 329, 154, 36));
}

TEST (StandaloneAudioSettings, ListsChannelsPairsAndRatesOfTheOpenDevice)
{
    Devices devices ({ { "ALSA", interfaceAndSpeakers() } });
    ASSERT_TRUE (devices.open ("Interface", "Interface").isEmpty());
    Panel panel (devices.manager, {}, {});

    EXPECT_EQ (itemsOf (panel.outputChannelsBox), juce::StringArray ({ "Default channels", "Out 1 + Out 2", "Out 3" }));
    EXPECT_EQ (itemsOf (panel.inputChannelBox), juce::StringArray ({ "Default channels", "In 1", "In 2" }));
    EXPECT_EQ (itemsOf (panel.microphoneBox), juce::StringArray ({ "None", "Interface", "Broken" }));
    EXPECT_EQ (itemsOf (panel.sampleRateBox), juce::StringArray ({ "44.1 kHz", "48.0 kHz" }));
    EXPECT_TRUE (panel.sampleRateBox.isEnabled());
    EXPECT_EQ (panel.messageLabel.getText(), Panel::monitoringMessage);

    // The odd last channel is a pair of its own and selects only that channel.
    panel.outputChannelsBox.setSelectedId (3, juce::sendNotificationSync);
    const auto setup = devices.manager.getAudioDeviceSetup();
    EXPECT_FALSE (setup.useDefaultOutputChannels);
    EXPECT_EQ (setup.outputChannels.toInteger(), 0b100);
    EXPECT_EQ (panel.outputChannelsBox.getSelectedId(), 3);

    // A device with one rate lists it but offers no choice.
    ASSERT_TRUE (devices.open ({}, "Speakers").isEmpty());
    panel.refresh(); // the manager's change message comes later
    EXPECT_EQ (itemsOf (panel.sampleRateBox), juce::StringArray ({ "48.0 kHz" }));
    EXPECT_FALSE (panel.sampleRateBox.isEnabled());
    EXPECT_FALSE (panel.inputChannelBox.isEnabled()) << "no active input";
}

TEST (StandaloneAudioSettings, ARateTheDeviceDoesNotOfferIsAppendedAndSelected)
{
    Devices devices ({ { "ALSA", { Spec { "Odd", 0, 2, { 44100.0, 48000.0 }, false, 22050.0 } } } });
    ASSERT_TRUE (devices.open ({}, "Odd").isEmpty());
    Panel panel (devices.manager, {}, {});

    EXPECT_EQ (itemsOf (panel.sampleRateBox), juce::StringArray ({ "44.1 kHz", "48.0 kHz", "22.1 kHz" }));
    EXPECT_EQ (panel.sampleRateBox.getSelectedId(), 3);
}

TEST (StandaloneAudioSettings, AChangeWhileRecordingChangesNothingAndExplainsWhy)
{
    Devices devices ({ { "ALSA", interfaceAndSpeakers() } });
    ASSERT_TRUE (devices.open ("Interface", "Interface").isEmpty());
    bool recording = true;
    int changes = 0;
    Panel panel (devices.manager, [&recording] { return ! recording; }, [&changes] { ++changes; });

    EXPECT_EQ (panel.messageLabel.getText(), Panel::notAllowedMessage);
    EXPECT_FALSE (panel.playbackBox.isEnabled());

    panel.playbackBox.setSelectedId (3, juce::sendNotificationSync); // "Speakers"
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (devices.manager.getAudioDeviceSetup().outputDeviceName, "Interface");
    EXPECT_EQ (panel.playbackBox.getText(), "Interface") << "the box shows the real device again";

    recording = false;
    panel.refreshAvailability();
    panel.playbackBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1) << "monitoring goes off before the change";
    EXPECT_EQ (devices.manager.getAudioDeviceSetup().outputDeviceName, "Speakers");
}

TEST (StandaloneAudioSettings, ARefusedDeviceKeepsTheOldOneAndShowsTheRefusalUntilAChangeWorks)
{
    Devices devices ({ { "ALSA", interfaceAndSpeakers() } });
    ASSERT_TRUE (devices.open ("Interface", "Interface").isEmpty());
    Panel panel (devices.manager, {}, {});

    panel.microphoneBox.setSelectedId (3, juce::sendNotificationSync); // "Broken"
    EXPECT_EQ (devices.manager.getAudioDeviceSetup().inputDeviceName, "Interface");
    ASSERT_NE (devices.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (panel.messageLabel.getText(), juce::String (juce::CharPointer_UTF8 ("Couldn\xe2\x80\x99t open that device. Choose another microphone or playback device.")));
    EXPECT_EQ (panel.messageLabel.findColour (juce::Label::textColourId), teqo::workspaceTheme::accent);

    panel.refresh();
    EXPECT_EQ (panel.messageLabel.getText(), Panel::refusedMessage) << "the error outlives refreshes";

    panel.playbackBox.setSelectedId (3, juce::sendNotificationSync); // "Speakers"
    EXPECT_EQ (panel.messageLabel.getText(), Panel::monitoringMessage);
}

TEST (StandaloneAudioSettings, AMissingStoredDeviceShowsAsUnavailable)
{
    juce::ComboBox box;
    Panel::fillDevice (box, { "A", "B" }, "Gone");
    EXPECT_LE (box.getSelectedId(), 1) << "no listed device is chosen";
    EXPECT_EQ (box.getText(), "Gone (unavailable)");

    Panel::fillDevice (box, { "A", "B" }, "B");
    EXPECT_EQ (box.getSelectedId(), 3);
}
} // namespace
