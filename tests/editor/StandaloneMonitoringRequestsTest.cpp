#include "editor/StandaloneMonitoringRequests.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct FakeStandaloneRequestsEditor final : teqo::StandaloneRequestsEditor
{
    bool signedInWithProcessorAccount() override { return signedIn; }
    void syncAndPublish() override { ++publishes; }
    void syncRecordControls() override { ++syncs; }
    juce::String notice() override { return text; }
    void setNotice (const juce::String& newText) override { text = newText; }
    void openHeadphonesPrompt (std::function<void (int)> answer) override { prompt = std::move (answer); }
    void closeHeadphonesPrompt() override { ++closes; promptShown = false; }
    bool headphonesPromptOpen() override { return promptShown && prompt != nullptr; }
    bool recordingReference() override { return reference; }
    void beginStandaloneRecording (bool, bool atCue, std::optional<std::int64_t> start) override { takes.push_back ({ atCue, start }); }

    // Opens the prompt as shown; a test answers through `prompt`.
    void showPrompt() { promptShown = true; }

    bool signedIn = true;
    bool reference = false;
    bool promptShown = false;
    int publishes = 0, syncs = 0, closes = 0;
    juce::String text;
    std::function<void (int)> prompt;
    std::vector<std::pair<bool, std::optional<std::int64_t>>> takes;
};

// The microphone and the route, scripted: the request answers at once with `answer`, or keeps
// the answer for the test when `holdAnswer` is set.
struct FakeMonitoringMicrophone
{
    juce::Result answer = juce::Result::ok();
    bool holdAnswer = false;
    bool bluetooth = false;
    int requests = 0;
    std::function<void (juce::Result)> held;

    teqo::StandaloneMicrophoneLink link()
    {
        return { [this] (AudioPluginAudioProcessor&, std::function<void (juce::Result)> done)
                 {
                     ++requests;
                     if (holdAnswer)
                         held = std::move (done);
                     else
                         done (answer);
                 },
                 [this] (AudioPluginAudioProcessor& processor)
                 {
                     if (processor.monitorRouteBlocked.exchange (bluetooth) != bluetooth)
                         processor.setStandaloneMonitoring (false);
                     return bluetooth;
                 },
                 {} };
    }
};

struct MonitoringFixture : testing::Test
{
    MonitoringFixture() { processor->prepareToPlay (48000.0, 256); }

    // The headphones prompt opened by the toggle, as the editor shows it.
    void openPrompt()
    {
        requests.requestStandaloneMonitoring (true, false);
        ASSERT_NE (editor.prompt, nullptr);
        editor.showPrompt();
    }

    bool answered() { return teqo::test::runMessageLoopUntil ([this] { return ! processor->standaloneMonitoringRequested.load(); }); }

    std::unique_ptr<AudioPluginAudioProcessor> processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    FakeStandaloneRequestsEditor editor;
    FakeMonitoringMicrophone microphone;
    teqo::StandaloneMonitoringRequests requests { *processor, editor, microphone.link() };
};

TEST_F (MonitoringFixture, EnableAfterThePromptTurnsMonitoringOnAndClearsAnEarlierNotice)
{
    editor.text = "An older notice.";
    openPrompt();
    EXPECT_EQ (microphone.requests, 0) << "the prompt comes before the microphone";

    requests.requestStandaloneMonitoring (true, false);
    EXPECT_EQ (microphone.requests, 0) << "a toggle while the prompt is open changes nothing";

    std::exchange (editor.prompt, nullptr) (1);
    EXPECT_TRUE (processor->standaloneMonitoringRequested.load()) << "the controls show the start";
    ASSERT_TRUE (answered());
    EXPECT_TRUE (processor->monitorEnabled.load());
    EXPECT_EQ (editor.text, juce::String());
}

TEST_F (MonitoringFixture, ARouteChangeToBluetoothClosesThePromptAndALaterEnableOnlySyncs)
{
    openPrompt();
    auto enable = editor.prompt;

    microphone.bluetooth = true;
    processor->monitorRouteBlocked = true;
    processor->setStandaloneMonitoring (false);
    requests.standaloneMonitoringRouteChanged();
    EXPECT_FALSE (editor.headphonesPromptOpen());
    EXPECT_EQ (editor.text, teqo::bluetoothMonitoringNotice);

    enable (1);
    EXPECT_EQ (microphone.requests, 0) << "the closed prompt's answer goes nowhere";

    // The route comes back: the notice goes, and a prompt whose generation moved on only syncs.
    microphone.bluetooth = false;
    processor->monitorRouteBlocked = false;
    requests.standaloneMonitoringRouteChanged();
    EXPECT_EQ (editor.text, juce::String());

    openPrompt();
    processor->setStandaloneMonitoring (false);
    const auto syncs = editor.syncs;
    std::exchange (editor.prompt, nullptr) (1);
    EXPECT_EQ (editor.syncs, syncs + 1);
    EXPECT_EQ (microphone.requests, 0);
}

TEST_F (MonitoringFixture, TheMicrophoneAnswerSetsTheRightNotice)
{
    const struct
    {
        const char* name;
        juce::Result answer;
        bool bluetoothWhenAnswered;
        bool deviceRestarts;
        bool monitorUnprepared;
        juce::String notice;
    } cases[] = {
        { "success", juce::Result::ok(), false, false, false, {} },
        { "microphone denied", juce::Result::fail ("Enable microphone access to record audio."), false, false, false, "Enable microphone access to record audio." },
        { "Bluetooth by the answer", juce::Result::ok(), true, false, false, teqo::bluetoothMonitoringNotice },
        { "device restarted", juce::Result::ok(), false, true, false, teqo::devicesChangedNotice },
        { "monitor not prepared", juce::Result::ok(), false, false, true, teqo::monitorRefusedNotice },
    };

    for (const auto& c : cases)
    {
        processor->setStandaloneMonitoring (false);
        processor->monitorRouteBlocked = false;
        microphone.bluetooth = false;
        microphone.holdAnswer = true;
        processor->prepareToPlay (48000.0, 256);
        requests.requestStandaloneMonitoring (true, true);
        ASSERT_NE (microphone.held, nullptr) << c.name;

        microphone.bluetooth = c.bluetoothWhenAnswered;
        std::exchange (microphone.held, nullptr) (c.answer);

        if (c.deviceRestarts)
            processor->prepareToPlay (48000.0, 256);

        if (c.monitorUnprepared)
            processor->monitorPrepared = false;

        ASSERT_TRUE (answered()) << c.name;
        EXPECT_EQ (editor.text, c.notice) << c.name;
        EXPECT_EQ (processor->monitorEnabled.load(), c.notice.isEmpty()) << c.name;
    }
}

TEST_F (MonitoringFixture, RecordingWhileMonitoringStartsCancelsTheStartAndStartsTheTake)
{
    microphone.holdAnswer = true;
    requests.requestStandaloneMonitoring (true, true);
    ASSERT_TRUE (processor->standaloneMonitoringRequested.load());

    requests.requestStandaloneRecording (false);
    EXPECT_FALSE (processor->standaloneMonitoringRequested.load());
    ASSERT_EQ (editor.takes.size(), 1u);
    EXPECT_FALSE (editor.takes[0].second.has_value()) << "the record button gives no start";

    // The late answer is void.
    std::exchange (microphone.held, nullptr) (juce::Result::ok());
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([] { return true; }));
    EXPECT_FALSE (processor->monitorEnabled.load());
}

TEST_F (MonitoringFixture, TheKeyShortcutStartsAtTheCueUnlessTheTimelinePlays)
{
    processor->standaloneTimelineCue = 4800;
    processor->standaloneTimelineCueFollows = false;
    requests.requestStandaloneRecording (true);
    processor->standaloneTimelineCueFollows = true;
    processor->standaloneTimelinePosition = -5;
    requests.requestStandaloneRecording (true);
    processor->standaloneClipPlaying = true;
    requests.requestStandaloneRecording (true);

    ASSERT_EQ (editor.takes.size(), 3u);
    EXPECT_EQ (editor.takes[0].second, std::optional<std::int64_t> (4800));
    EXPECT_EQ (editor.takes[1].second, std::optional<std::int64_t> (0)) << "the playhead clamped at 0";
    EXPECT_FALSE (editor.takes[2].second.has_value()) << "while playing, no explicit position";

    // Refusals: a reference recording, signed out.
    editor.reference = true;
    requests.requestStandaloneRecording (false);
    editor.reference = false;
    editor.signedIn = false;
    requests.requestStandaloneRecording (false);
    EXPECT_EQ (editor.takes.size(), 3u);
}
} // namespace
