#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The application object of the standalone program: owns its settings, the one main
// processor (through the framework's standalone holder) and the main window.
class TeqoStandaloneApplication final : public juce::JUCEApplication,
                                        private juce::Timer
{
public:
    TeqoStandaloneApplication();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder();

    // Turns a termination signal (logout, service stop, kill) into an ordinary quit.
    void timerCallback() override;

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
