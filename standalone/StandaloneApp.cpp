#include "platform/WebEngineLibraries.h"
#include "processor/PluginProcessor.h"
#include "standalone/StandaloneApp.h"
#include "editor/StandaloneAudioSettingsHook.h"
#include "editor/StandaloneMonitoringRequests.h"
#include "standalone/StandaloneAudioSettings.h"
#include "standalone/StandaloneMicrophone.h"
#include "standalone/analysis/LocalMusicAnalyser.h"
#include "standalone/tuning/SourceTuning.h"
#include "workspace/TrustedMediaPaths.h"

#include <atomic>
#include <csignal>

namespace teqo
{
namespace
{
std::atomic<bool> terminationRequested { false };

extern "C" void requestTermination (int)
{
    terminationRequested.store (true);
}

constexpr int signalPollMilliseconds = 100;
} // namespace

juce::PropertiesFile::Options StandaloneApp::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "getTEQO";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

StandaloneApp::StandaloneApp()
    : lifecycle ({ [] { quit(); },
                   [this] { if (holder != nullptr) holder->savePluginState(); },
                   [this] { if (window != nullptr) window->setVisible (true); },
                   [this]
                   {
                       if (window != nullptr)
                       {
                           window->setMinimised (false);
                           window->toFront (true);
                       }
                   } })
{
}

void StandaloneApp::initialise (const juce::String& commandLine)
{
    std::signal (SIGTERM, requestTermination);
    std::signal (SIGINT, requestTermination);
    startTimer (signalPollMilliseconds);

    // The standalone audio tools that the processor's timeline and backing-track loader make
    // when they first need them.
    SourceTuningWorker::factory() = [] { return std::make_unique<SourceTuning>(); };
    BackingTrackAnalyser::factory() = [] { return std::make_unique<LocalMusicAnalyser>(); };
    // The drawer's audio settings, the editor's microphone request and its watcher of the
    // monitoring route.
    standaloneAudioSettingsFactory() = [] (juce::AudioProcessor& processor, std::function<bool()> canChange)
    {
        return std::unique_ptr<DrawerAudioSettings> (createStandaloneAudioSettings (processor, std::move (canChange)));
    };
    standaloneMicrophoneLink() = {
        [] (AudioPluginAudioProcessor& processor, std::function<void (juce::Result)> done)
        { requestStandaloneInput (processor, std::move (done), {}); },
        [] (AudioPluginAudioProcessor& processor) { return refreshStandaloneMonitoringRoute (processor); },
        [] (AudioPluginAudioProcessor& processor, std::function<bool()> stillWanted,
            std::function<void (juce::Result, juce::AudioDeviceManager*)> onResult)
        { requestStandaloneReferenceInput (processor, std::move (stillWanted), std::move (onResult)); },
    };
    standaloneMonitoringDevicesFactory() = [] (AudioPluginAudioProcessor& processor, std::function<void()> onChange)
    {
        return createStandaloneMonitoringDevices (processor, std::move (onChange));
    };

    // Opened sessions keep their media there, and the state the holder restores next may name it.
    addTrustedMediaFolder (StandaloneSessions::defaultMediaFolder());

    settings = std::make_unique<SharedSettingsFile> (settingsOptions());
    holder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false, juce::String {}, nullptr,
                                                             juce::Array<juce::StandalonePluginHolder::PluginInOuts> {}, false);

    // Without a display the program runs its audio only.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty() || holder->processor == nullptr)
        return;

    // Its pages load the web engine, which must outlive the framework's shutdown.
    keepWebEngineLoaded();
    window = std::make_unique<StandaloneWindow> (*holder->processor, settings.get());
    lifecycle.finishStartUp (makeSessions(), commandLine);
}

std::unique_ptr<StandaloneSessions> StandaloneApp::makeSessions()
{
    auto* processor = dynamic_cast<AudioPluginAudioProcessor*> (holder->processor.get());

    if (processor == nullptr)
        return nullptr;

    std::unique_ptr<StandaloneSessions::Impl> body;
    const auto& factory = StandaloneSessions::bodyFactory();

    if (factory != nullptr && processor->isStandaloneMainProcessor())
    {
        StandaloneSessions::Options options;
        options.nativeUi = true;
        body = factory (*processor, settings.get(), *window, std::move (options));
    }

    return std::make_unique<StandaloneSessions> (std::move (body));
}

void StandaloneApp::anotherInstanceStarted (const juce::String& commandLine)
{
    lifecycle.anotherInstanceStarted (commandLine);
}

void StandaloneApp::systemRequestedQuit()
{
    lifecycle.systemRequestedQuit();
}

void StandaloneApp::timerCallback()
{
    if (terminationRequested.exchange (false))
        systemRequestedQuit();
}

void StandaloneApp::shutdown()
{
    stopTimer();

    if (holder != nullptr)
        holder->player.setProcessor (nullptr);

    lifecycle.destroySessions();
    window = nullptr;

    if (holder != nullptr)
        holder->savePluginState();

    holder = nullptr;

    if (settings != nullptr)
        settings->saveIfNeeded();
}
} // namespace teqo

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new teqo::StandaloneApp();
}
