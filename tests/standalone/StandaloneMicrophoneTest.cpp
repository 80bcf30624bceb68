#include "standalone/StandaloneMicrophone.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/web/FakeAudioInput.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Spec = teqo::test::FakeTableDevice::Spec;
using Wrapper = juce::AudioProcessor::WrapperType;

// A permission the test decides: at once, or later through `answer`.
struct ScriptedMicrophoneAccess final : teqo::MicrophoneAccess
{
    teqo::MicrophoneAuthorisation status = teqo::MicrophoneAuthorisation::authorised;
    std::function<void (bool)> pending;

    teqo::MicrophoneAuthorisation authorisation() override { return status; }
    void requestAccess (std::function<void (bool)> answer) override { pending = std::move (answer); }
};

// The standalone holder's part: a real device manager on a scripted device type.
struct FakeStandaloneAudioHost final : teqo::StandaloneAudioHost
{
    FakeStandaloneAudioHost (const juce::String& kind, std::vector<Spec> devices)
    {
        auto type = std::make_unique<teqo::test::FakeTableDeviceType> (kind, std::move (devices));
        deviceType = type.get();
        manager.addAudioDeviceType (std::move (type));
        // As the standalone holder does: the processor's two inputs and two outputs.
        manager.initialise (2, 2, nullptr, false);
        manager.setCurrentAudioDeviceType (kind, true);
    }

    juce::String open (const juce::String& input, const juce::String& output) { return teqo::test::openDevices (manager, input, output); }

    bool holds (const AudioPluginAudioProcessor& candidate) const override { return held == &candidate; }
    juce::AudioDeviceManager& devices() override { return manager; }
    void unmuteInput() override { ++unmutes; }

    juce::AudioDeviceManager manager;
    teqo::test::FakeTableDeviceType* deviceType = nullptr;
    const AudioPluginAudioProcessor* held = nullptr;
    int unmutes = 0;
};

struct MicrophoneAnswer
{
    int calls = 0;
    juce::Result result = juce::Result::ok();
};

std::vector<Spec> wiredDevices()
{
    return { Spec { "Built-in Microphone", 1, 0 }, Spec { "USB Interface", 2, 2 }, Spec { "Speakers", 0, 2 } };
}

TEST (StandaloneMicrophoneRequest, AnswersWithTheRightSentenceForEachSituation)
{
    const struct
    {
        const char* name;
        teqo::MicrophoneAuthorisation status;
        bool holderHoldsProcessor;
        std::vector<Spec> devices;
        const char* failure; // nullptr: success
        int unmutes;
    } cases[] = {
        { "denied", teqo::MicrophoneAuthorisation::denied, true, wiredDevices(), teqo::microphoneDeniedMessage, 0 },
        { "restricted", teqo::MicrophoneAuthorisation::restricted, true, wiredDevices(), teqo::microphoneDeniedMessage, 0 },
        { "no holder for this processor", teqo::MicrophoneAuthorisation::authorised, false, wiredDevices(), teqo::standaloneOnlyMessage, 0 },
        { "no input device at all", teqo::MicrophoneAuthorisation::authorised, true, { Spec { "Speakers", 0, 2 } }, teqo::noInputMessage, 0 },
        { "input refuses to open", teqo::MicrophoneAuthorisation::authorised, true,
          { Spec { "Broken Mic", 1, 0, { 48000.0 }, true }, Spec { "Speakers", 0, 2 } }, teqo::noInputMessage, 0 },
        { "default input chosen", teqo::MicrophoneAuthorisation::authorised, true, wiredDevices(), nullptr, 1 },
        { "no permission system", teqo::MicrophoneAuthorisation::noPermissionSystem, true, wiredDevices(), nullptr, 1 },
    };

    for (const auto& c : cases)
    {
        auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
        FakeStandaloneAudioHost host ("ALSA", c.devices);
        host.open ({}, "Speakers");
        host.held = c.holderHoldsProcessor ? processor.get() : nullptr;
        ScriptedMicrophoneAccess microphone;
        microphone.status = c.status;
        MicrophoneAnswer answer;

        teqo::requestStandaloneInput (*processor, microphone, &host, [&answer] (juce::Result r)
        {
            ++answer.calls;
            answer.result = r;
        }, {});

        // A permission already decided answers before the request returns.
        ASSERT_EQ (answer.calls, 1) << c.name;
        EXPECT_EQ (answer.result.getErrorMessage(), c.failure != nullptr ? juce::String (c.failure) : juce::String()) << c.name;
        EXPECT_EQ (host.unmutes, c.unmutes) << c.name;

        if (c.failure == nullptr)
        {
            EXPECT_EQ (host.manager.getAudioDeviceSetup().inputDeviceName, "Built-in Microphone") << c.name << ": the type's default input";
            EXPECT_EQ (host.manager.getAudioDeviceSetup().outputDeviceName, "Speakers") << c.name << ": the output stays";
        }
    }
}

TEST (StandaloneMicrophoneRequest, ALaterAnswerIsDroppedWhenNoLongerWantedOrTheProcessorWent)
{
    FakeStandaloneAudioHost host ("ALSA", wiredDevices());
    host.open ("USB Interface", "USB Interface");
    ScriptedMicrophoneAccess microphone;
    microphone.status = teqo::MicrophoneAuthorisation::notDetermined;

    for (const auto* situation : { "wanted", "not wanted", "processor gone" })
    {
        auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
        host.held = processor.get();
        bool wanted = true;
        MicrophoneAnswer answer;

        teqo::requestStandaloneInput (*processor, microphone, &host, [&answer] (juce::Result r)
        {
            ++answer.calls;
            answer.result = r;
        }, [&wanted] { return wanted; });

        ASSERT_EQ (answer.calls, 0) << situation << ": the user has not answered yet";
        ASSERT_NE (microphone.pending, nullptr);

        if (juce::String (situation) == "not wanted")
            wanted = false;
        else if (juce::String (situation) == "processor gone")
            processor.reset();

        std::exchange (microphone.pending, nullptr) (true);
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([] { return true; }));
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return answer.calls > 0 || juce::String (situation) != "wanted"; }));
        EXPECT_EQ (answer.calls, juce::String (situation) == "wanted" ? 1 : 0) << situation;
        EXPECT_TRUE (answer.result.wasOk()) << situation << ": an input is already active";
    }
}

TEST (StandaloneMicrophoneRequest, TheReferenceVariantPassesTheHoldersDevicesOnlyWhenItHoldsTheProcessor)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    FakeStandaloneAudioHost host ("ALSA", wiredDevices());
    host.open ("USB Interface", "USB Interface");
    ScriptedMicrophoneAccess microphone;

    for (const auto holds : { true, false })
    {
        host.held = holds ? processor.get() : nullptr;
        juce::AudioDeviceManager* passed = &host.manager;
        juce::String message = "unset";

        teqo::requestStandaloneReferenceInput (*processor, microphone, &host, [] { return true; },
                                               [&] (juce::Result r, juce::AudioDeviceManager* devices)
                                               {
                                                   message = r.getErrorMessage();
                                                   passed = devices;
                                               });

        EXPECT_EQ (passed, holds ? &host.manager : nullptr);
        EXPECT_EQ (message, holds ? juce::String() : juce::String (teqo::standaloneOnlyMessage));
    }
}

//==============================================================================
// The route rule over a scripted CoreAudio table.
struct ScriptedTable final : teqo::CoreAudioDeviceTable
{
    struct Entry
    {
        juce::String name;
        bool input = false;
        bool output = false;
        teqo::AudioRouteDevice route;
    };

    std::map<std::uint32_t, Entry> entries;

    std::vector<std::uint32_t> deviceIds() override
    {
        std::vector<std::uint32_t> ids;
        for (const auto& [id, entry] : entries)
            ids.push_back (id);
        return ids;
    }

    juce::String name (std::uint32_t id) override { return entries[id].name; }
    bool hasChannels (std::uint32_t id, bool input) override { return input ? entries[id].input : entries[id].output; }
    teqo::AudioRouteDevice route (std::uint32_t id) override { return entries.count (id) != 0 ? entries[id].route : teqo::AudioRouteDevice {}; }
};

constexpr int otherKind = 0, bluetoothKind = 1, aggregateKind = 2;

TEST (StandaloneAudioRoute, ABluetoothSideCountsOnlyOnTheCoreAudioType)
{
    ScriptedTable table;
    table.entries[10] = { "_JucePrivateAggregateDevice_1", true, true, { bluetoothKind, {} } };
    table.entries[20] = { "Built-in Microphone", true, false, { otherKind, {} } };
    table.entries[30] = { "Headphones", false, true, { bluetoothKind, {} } };
    table.entries[40] = { "Speakers", false, true, { otherKind, {} } };

    const std::vector<Spec> devices { Spec { "Built-in Microphone", 1, 0 }, Spec { "Headphones", 0, 2 }, Spec { "Speakers", 0, 2 } };

    const struct
    {
        const char* name;
        const char* type;
        const char* input;
        const char* output;
        bool expected;
    } cases[] = {
        { "wired input, Bluetooth output", "CoreAudio", "Built-in Microphone", "Headphones", true },
        { "wired input, wired output", "CoreAudio", "Built-in Microphone", "Speakers", false },
        { "no input, Bluetooth output", "CoreAudio", "", "Headphones", true },
        { "the same route on ALSA", "ALSA", "Built-in Microphone", "Headphones", false },
        { "the same route on JACK", "JACK", "Built-in Microphone", "Headphones", false },
    };

    for (const auto& c : cases)
    {
        FakeStandaloneAudioHost host (c.type, devices);
        ASSERT_TRUE (host.open (c.input, c.output).isEmpty()) << c.name;
        EXPECT_EQ (teqo::standaloneDevicesUseBluetooth (host.manager, &table), c.expected) << c.name;
    }

    juce::AudioDeviceManager empty;
    EXPECT_FALSE (teqo::standaloneDevicesUseBluetooth (empty, &table)) << "no device types";
}

TEST (StandaloneAudioRoute, TheWalkFollowsNestedAggregatesButStopsAtCyclesAnd64Devices)
{
    std::map<std::uint32_t, teqo::AudioRouteDevice> devices {
        { 1, { aggregateKind, { 2, 3 } } }, { 2, { aggregateKind, { 4 } } }, { 3, { otherKind, {} } }, { 4, { bluetoothKind, {} } },
        { 5, { aggregateKind, { 6 } } },    { 6, { aggregateKind, { 5 } } },
    };

    // A chain of 65 aggregates that ends in Bluetooth: the 65th device is never reached.
    for (std::uint32_t id = 100; id < 164; ++id)
        devices[id] = { aggregateKind, { id + 1 } };
    devices[164] = { bluetoothKind, {} };
    // The same chain one shorter reaches it.
    for (std::uint32_t id = 201; id < 264; ++id)
        devices[id] = { aggregateKind, { id + 1 } };
    devices[264] = { bluetoothKind, {} };

    int reads = 0;
    const auto route = [&] (std::uint32_t id)
    {
        ++reads;
        return devices.count (id) != 0 ? devices[id] : teqo::AudioRouteDevice {};
    };

    EXPECT_TRUE (teqo::audioRouteContainsBluetooth (1, route)) << "nested aggregate";
    EXPECT_FALSE (teqo::audioRouteContainsBluetooth (3, route));
    reads = 0;
    EXPECT_FALSE (teqo::audioRouteContainsBluetooth (5, route)) << "a cycle ends";
    EXPECT_EQ (reads, 2);
    EXPECT_FALSE (teqo::audioRouteContainsBluetooth (100, route)) << "65 devices are too many";
    EXPECT_TRUE (teqo::audioRouteContainsBluetooth (201, route)) << "64 devices are walked";
    EXPECT_FALSE (teqo::audioRouteContainsBluetooth (0, route));
}

// A route flip switches monitoring off and reaches the editor twice: once for the flip and
// once for the device change itself.
TEST (StandaloneAudioRoute, TheWatcherSwitchesMonitoringOffAndTellsTheEditor)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (48000.0, 256);
    ScriptedTable table;
    table.entries[20] = { "Built-in Microphone", true, false, { otherKind, {} } };
    table.entries[30] = { "Headphones", false, true, { bluetoothKind, {} } };
    table.entries[40] = { "Speakers", false, true, { otherKind, {} } };
    FakeStandaloneAudioHost host ("CoreAudio", { Spec { "Built-in Microphone", 1, 0 }, Spec { "Headphones", 0, 2 }, Spec { "Speakers", 0, 2 } });
    ASSERT_TRUE (host.open ("Built-in Microphone", "Speakers").isEmpty());

    EXPECT_EQ (teqo::createStandaloneMonitoringDevices (*processor, [] {}, &host, &table), nullptr) << "the holder does not run it";
    host.held = processor.get();

    int changes = 0;
    auto watcher = teqo::createStandaloneMonitoringDevices (*processor, [&changes] { ++changes; }, &host, &table);
    ASSERT_NE (watcher, nullptr);
    EXPECT_FALSE (processor->monitorRouteBlocked.load());
    ASSERT_TRUE (processor->setStandaloneMonitoring (true));
    const auto generation = processor->monitoringRequestGeneration.load();

    ASSERT_TRUE (host.open ("Built-in Microphone", "Headphones").isEmpty());
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&changes] { return changes >= 2; }));
    EXPECT_EQ (changes, 2);
    EXPECT_TRUE (processor->monitorRouteBlocked.load());
    EXPECT_FALSE (processor->monitorEnabled.load());
    EXPECT_GT (processor->monitoringRequestGeneration.load(), generation);
    EXPECT_FALSE (processor->setStandaloneMonitoring (true)) << "no monitoring over Bluetooth";

    EXPECT_TRUE (teqo::refreshStandaloneMonitoringRoute (*processor, &host, &table));
}
} // namespace
