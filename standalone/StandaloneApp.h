#pragma once

#include "standalone/SharedSettingsFile.h"
#include "standalone/StandaloneLifecycle.h"
#include "standalone/StandaloneWindow.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace teqo
{
// The standalone program getTEQO: its settings, the one main processor (through the
// framework's standalone holder), the main window and the session controller, started and
// quit in a fixed order. Message thread.
class StandaloneApp final : public juce::JUCEApplication,
                            private juce::Timer
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override { return "getTEQO"; }
    const juce::String getApplicationVersion() override { return "2.0.3"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void shutdown() override;

    // The settings options: getTEQO.settings in ~/.config, saved 3000 ms after a change.
    static juce::PropertiesFile::Options settingsOptions();

private:
    std::unique_ptr<StandaloneSessions> makeSessions();

    // Turns a termination signal (logout, service stop, kill) into an ordinary quit.
    void timerCallback() override;

    std::unique_ptr<SharedSettingsFile> settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    std::unique_ptr<StandaloneWindow> window;
    StandaloneLifecycle lifecycle;
};
} // namespace teqo
