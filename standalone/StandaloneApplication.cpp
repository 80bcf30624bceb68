#include "standalone/StandaloneApplication.h"

#include <atomic>
#include <csignal>

namespace
{
std::atomic<bool> terminationRequested { false };

extern "C" void requestTermination (int)
{
    terminationRequested.store (true);
}
} // namespace

TeqoStandaloneApplication::TeqoStandaloneApplication()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "getTEQO";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

const juce::String TeqoStandaloneApplication::getApplicationName()
{
    return "getTEQO";
}

const juce::String TeqoStandaloneApplication::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

std::unique_ptr<juce::StandalonePluginHolder> TeqoStandaloneApplication::createPluginHolder()
{
    return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(),
                                                           false,
                                                           juce::String {},
                                                           nullptr,
                                                           juce::Array<juce::StandalonePluginHolder::PluginInOuts> {},
                                                           false);
}

void TeqoStandaloneApplication::initialise (const juce::String&)
{
    std::signal (SIGTERM, requestTermination);
    std::signal (SIGINT, requestTermination);
    startTimer (100);

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        quit();
        return;
    }

    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, createPluginHolder());
    mainWindow->setVisible (true);
}

void TeqoStandaloneApplication::timerCallback()
{
    if (terminationRequested.exchange (false))
        systemRequestedQuit();
}

void TeqoStandaloneApplication::shutdown()
{
    stopTimer();
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void TeqoStandaloneApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TeqoStandaloneApplication();
}
