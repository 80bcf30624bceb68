#include "standalone/StandaloneAudioSettings.h"
#include "standalone/StandaloneMicrophone.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A JACK server of its own on the dummy driver (two ins, two outs, one rate), named after this
// process so that parallel test runs never share one. It is asked to stop, not killed: a killed
// server leaves its entry in the machine's JACK registry, which holds only eight.
struct DummyJackServer
{
    DummyJackServer()
    {
        if (! juce::File ("/usr/bin/jackd").existsAsFile())
            return;

        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

        const std::string serverName = name.toStdString();
        const char* arguments[] = { "/usr/bin/jackd", "-n", serverName.c_str(), "-r", "-d", "dummy", "-r", "48000",
                                    "-p", "256", "-C", "2", "-P", "2", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        started = ::posix_spawn (&pid, arguments[0], &actions, nullptr, const_cast<char* const*> (arguments), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~DummyJackServer()
    {
        if (started)
        {
            ::kill (pid, SIGTERM);

            if (! teqo::test::runMessageLoopUntil ([this] { return ::waitpid (pid, nullptr, WNOHANG) == pid; }, 10000))
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    const juce::String name = "teqo-test-" + juce::String (juce::Time::currentTimeMillis()) + "-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));
    pid_t pid = 0;
    bool started = false;
};

struct JackHost final : teqo::StandaloneAudioHost
{
    bool holds (const AudioPluginAudioProcessor& candidate) const override { return held == &candidate; }
    juce::AudioDeviceManager& devices() override { return manager; }
    void unmuteInput() override { ++unmutes; }

    juce::AudioDeviceManager manager;
    const AudioPluginAudioProcessor* held = nullptr;
    int unmutes = 0;
};

// On a real JACK server the device list names JACK, and a microphone request for a device
// opened without input picks JACK's default input.
TEST (StandaloneJack, ThePanelListsJackAndARequestWithoutAnInputPicksJacksDefaultInput)
{
#if defined(__SANITIZE_THREAD__)
    // The JACK client library talks to its server through shared memory and futexes that the
    // thread checker's run-time does not follow, so the client never connects there.
    GTEST_SKIP() << "JACK clients cannot connect under the thread checker.";
#endif
    DummyJackServer jack;
    ASSERT_TRUE (jack.started) << "jackd is part of the bootstrap";

    JackHost host;
    host.manager.initialise (2, 2, nullptr, false);
    juce::StringArray typeNames;

    for (auto* type : host.manager.getAvailableDeviceTypes())
        typeNames.add (type->getTypeName());

    ASSERT_TRUE (typeNames.contains ("JACK")) << typeNames.joinIntoString (", ").toStdString();
    host.manager.setCurrentAudioDeviceType ("JACK", true);
    auto* type = host.manager.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);

    // The server takes a moment to come up; its client list says when.
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([type]
    {
        type->scanForDevices();
        return ! type->getDeviceNames (true).isEmpty() && ! type->getDeviceNames (false).isEmpty();
    }, 20000));

    auto setup = host.manager.getAudioDeviceSetup();
    setup.inputDeviceName = {};
    setup.outputDeviceName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    ASSERT_TRUE (host.manager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_NE (host.manager.getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (host.manager.getCurrentAudioDevice()->getActiveInputChannels().isZero());
    EXPECT_EQ (host.manager.getCurrentAudioDevice()->getAvailableSampleRates(), juce::Array<double> { 48000.0 }) << "JACK runs at the server's one rate";

    // The panel lists the audio system and offers the server's one rate without a choice.
    {
        teqo::StandaloneAudioSettings panel (host.manager, {}, {});
        juce::StringArray systems;
        for (int i = 0; i < panel.audioSystemBox.getNumItems(); ++i)
            systems.add (panel.audioSystemBox.getItemText (i));
        EXPECT_TRUE (systems.contains ("JACK"));
        EXPECT_EQ (panel.sampleRateBox.getNumItems(), 1);
        EXPECT_FALSE (panel.sampleRateBox.isEnabled());
    }

    auto processor = teqo::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone, false);
    host.held = processor.get();
    struct NoPermissionSystem final : teqo::MicrophoneAccess
    {
        teqo::MicrophoneAuthorisation authorisation() override { return teqo::MicrophoneAuthorisation::noPermissionSystem; }
        void requestAccess (std::function<void (bool)>) override {}
    } access;

    juce::String message = "unanswered";
    teqo::requestStandaloneInput (*processor, access, &host, [&message] (juce::Result r) { message = r.getErrorMessage(); }, {});

    EXPECT_EQ (message, juce::String());
    EXPECT_EQ (host.manager.getAudioDeviceSetup().inputDeviceName, type->getDeviceNames (true)[type->getDefaultDeviceIndex (true)]);
    EXPECT_FALSE (host.manager.getCurrentAudioDevice()->getActiveInputChannels().isZero());
    EXPECT_EQ (host.unmutes, 1);

    host.manager.closeAudioDevice();
}
} // namespace
