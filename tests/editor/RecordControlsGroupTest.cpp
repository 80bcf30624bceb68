#include "editor/RecordControlsGroup.h"

#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using teqo::RecordControlsGroup;

// A mouse event at `position` inside `component`.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false };
}

// A click on a switch as the framework runs it: the toggle flips, then the click function.
void flip (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
    button.onClick();
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// The editor as the group sees it: every request logged, the menu kept for the test to answer.
struct FakeRecordControlsHost final : teqo::RecordControlsHost
{
    explicit FakeRecordControlsHost (AudioPluginAudioProcessor& p) : processor (p) {}

    AudioPluginAudioProcessor& recordProcessor() override { return processor; }
    bool signedInWithProcessorAccount() override { return signedIn; }
    bool hasWorkspaceHost() override { return true; }
    void handleWorkspaceCommand (const juce::var& command) override { log.add ("command " + command.toString()); }
    void requestStandaloneRecording (bool atCue) override { log.add ("standalone recording " + juce::String ((int) atCue)); }
    void requestStandaloneMonitoring (bool on, bool confirmed) override
    {
        log.add ("monitoring " + juce::String ((int) on) + juce::String ((int) confirmed));
    }
    void setArmedUiState() override { log.add ("armed"); }
    void resetRecordUi() override { log.add ("not armed"); }
    void showMenu (const teqo::MenuModel& model, juce::Component&, std::function<void (int)> reply) override
    {
        menu = model;
        answer = std::move (reply);
    }
    std::function<teqo::RecordControlsHost*()> guard() override
    {
        return [this]() -> teqo::RecordControlsHost* { return alive ? this : nullptr; };
    }
    RecordControlsGroup* ownRecordGroup() override { return group; }

    AudioPluginAudioProcessor& processor;
    bool signedIn = true;
    bool alive = true;
    RecordControlsGroup* group = nullptr;
    juce::StringArray log;
    std::optional<teqo::MenuModel> menu;
    std::function<void (int)> answer;
};

struct GroupFixture : testing::Test
{
    explicit GroupFixture (Wrapper wrapper = Wrapper::wrapperType_VST3) : processor (teqo::test::makeProcessor (wrapper, false))
    {
        processor->prepareToPlay (48000.0, 256);
        group = std::make_unique<RecordControlsGroup> (host);
        host.group = group.get();
        group->setSize (200, 122);
    }

    ~GroupFixture() override
    {
        group.reset();
        processor->recordData = false;
    }

    void click()
    {
        auto& button = *group->recordButton;
        button.mouseDown (mouseAt (button, { 5.0f, 5.0f }, leftButton));
        button.mouseUp (mouseAt (button, { 5.0f, 5.0f }, leftButton));
    }

    void stageReplacement()
    {
        processor->workspace.stageReplacement (processor->workspace.getClipId(), {}, false, "take.wav", "import", {});
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    FakeRecordControlsHost host { *processor };
    std::unique_ptr<RecordControlsGroup> group;
};

struct StandaloneGroup : GroupFixture
{
    StandaloneGroup() : GroupFixture (Wrapper::wrapperType_Standalone) {}
};

TEST_F (GroupFixture, RecordActionDependsOnAccountPromptTakeAndProgram)
{
    struct Case
    {
        const char* name;
        std::function<void (GroupFixture&)> setUp;
        const char* log;
    };

    const std::vector<Case> cases {
        { "signed out", [] (GroupFixture& f) { f.host.signedIn = false; }, "" },
        { "a staged prompt", [] (GroupFixture& f) { f.stageReplacement(); }, "" },
        { "capturing", [] (GroupFixture& f) { f.processor->recordData = true; }, "command stop" },
        { "armed", [] (GroupFixture& f) { f.processor->captureArmed = true; }, "command stop" },
        { "plug-in arming", [] (GroupFixture&) {}, "armed" },
        { "a second press before the take starts", [] (GroupFixture& f) { f.processor->recordRequested = true; }, "not armed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.log.clear();
        host.signedIn = true;
        processor->recordData = false;
        processor->captureArmed = false;
        processor->recordRequested = false;
        processor->workspace.clearReplacement (true);
        group->recordButton->setArmed (false);

        c.setUp (*this);
        click();

        EXPECT_EQ (host.log.joinIntoString (","), c.log);
    }
}

TEST_F (GroupFixture, ArmingMarksThePendingCaptureAndTheButton)
{
    click();
    EXPECT_TRUE (processor->recordRequested.load());
    EXPECT_TRUE (group->recordButton->isArmed());
}

TEST_F (StandaloneGroup, RecordButtonStartsAStandaloneTake)
{
    click();
    EXPECT_EQ (host.log.joinIntoString (","), "standalone recording 0");
}

TEST_F (GroupFixture, PopupPressAndReleasesOutsideRunNoRecordAction)
{
    auto& button = *group->recordButton;
    button.mouseDown (mouseAt (button, { 5.0f, 5.0f }, rightButton));
    button.mouseUp (mouseAt (button, { 5.0f, 5.0f }, leftButton));
    EXPECT_TRUE (host.menu.has_value()) << "the popup press opens the record-mode menu";

    button.mouseDown (mouseAt (button, { 5.0f, 5.0f }, leftButton));
    button.mouseUp (mouseAt (button, { 500.0f, 5.0f }, leftButton));
    EXPECT_TRUE (host.log.isEmpty());

    const auto handler = button.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (host.log.joinIntoString (","), "armed") << "the accessibility press is the click";
}

TEST_F (GroupFixture, RecordModeMenuChangesTheModeOnlyWhileNothingRecords)
{
    group->openRecordModeMenu();
    ASSERT_TRUE (host.menu.has_value());
    const teqo::MenuModel expected { { teqo::MenuModel::item (1, "Record until next clip", true, true),
                                       teqo::MenuModel::item (2, "Overdub", true, false) } };
    EXPECT_EQ (host.menu->items, expected.items);

    host.answer (2);
    EXPECT_TRUE (processor->recordOverExistingClips);
    EXPECT_TRUE (group->overdubSwitch.getToggleState());
    EXPECT_EQ (group->overdubSwitch.getDescription(), teqo::recordControlsText::overdubOn);

    group->openRecordModeMenu();
    processor->recordData = true;
    host.answer (1);
    EXPECT_TRUE (processor->recordOverExistingClips) << "refused while capturing";

    processor->recordData = false;
    host.answer (0);
    EXPECT_TRUE (processor->recordOverExistingClips) << "a dismissed menu changes nothing";

    host.alive = false;
    host.answer (1);
    EXPECT_TRUE (processor->recordOverExistingClips) << "an answer after the editor closed is dropped";
}

TEST_F (GroupFixture, OverdubSwitchSnapsBackWhileCapturing)
{
    processor->recordData = true;
    flip (group->overdubSwitch);
    EXPECT_FALSE (processor->recordOverExistingClips);
    EXPECT_FALSE (group->overdubSwitch.getToggleState());
    EXPECT_FALSE (group->overdubSwitch.isEnabled());

    processor->recordData = false;
    group->syncRecordMode();
    flip (group->overdubSwitch);
    EXPECT_TRUE (processor->recordOverExistingClips);
}

TEST_F (GroupFixture, TheHostSavesTheRecordModeWhileTheMenuChangesIt)
{
    // The host's save thread reads the mode the record-mode menu writes on the message thread.
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    std::thread saver ([&]
    {
        juce::MemoryBlock saved;

        while (! stop.load())
        {
            processor->getStateInformation (saved);
            saves.fetch_add (1);
        }
    });

    // Overdub on, then off again, until the host has saved a few times meanwhile.
    for (int round = 0; round < 20 || saves.load() < 2; ++round)
    {
        for (const auto answer : { 2, 1 })
        {
            group->openRecordModeMenu();
            ASSERT_TRUE (host.menu.has_value());
            host.answer (answer);
            std::this_thread::yield();
        }
    }

    stop = true;
    saver.join();
    EXPECT_FALSE (processor->recordOverExistingClips.load()) << "the last answer was \"Record until next clip\"";
}

TEST (RecordModeMenu, AbsentOnWorkersAndWithoutAWrapper)
{
    for (const auto& [wrapper, worker] : { std::pair { Wrapper::wrapperType_Undefined, false }, std::pair { Wrapper::wrapperType_VST3, true } })
    {
        auto processor = teqo::test::makeProcessor (wrapper, worker);
        FakeRecordControlsHost host (*processor);
        RecordControlsGroup group (host);
        EXPECT_FALSE (group.recordModeMenu().has_value());
        EXPECT_FALSE (group.overdubSwitch.isVisible());
    }
}

TEST_F (StandaloneGroup, LaysOutRecordButtonOverBothSwitches)
{
    group->setBounds (0, 0, 200, 122);
    group->resized();
    EXPECT_EQ (group->recordButton->getBounds(), juce::Rectangle<int> (0, 0, 200, 48));
    EXPECT_EQ (group->overdubSwitch.getBounds(), juce::Rectangle<int> (0, 54, 200, 34));
    EXPECT_EQ (group->monitorSwitch.getBounds(), juce::Rectangle<int> (0, 88, 200, 34));
}

TEST_F (GroupFixture, PlugInLaysOutRecordButtonOverTheModeSwitch)
{
    group->setSize (200, 88);
    group->resized();
    EXPECT_EQ (group->recordButton->getBounds(), juce::Rectangle<int> (0, 0, 200, 48));
    EXPECT_EQ (group->overdubSwitch.getBounds(), juce::Rectangle<int> (0, 54, 200, 34));
    EXPECT_FALSE (group->monitorSwitch.isVisible());
}

TEST_F (StandaloneGroup, MonitorSwitchFollowsTheRouteAndTheRequest)
{
    namespace text = teqo::recordControlsText;

    struct Case
    {
        const char* name;
        bool on, starting, bluetooth;
        bool toggle;
        const char* caption;
        const char* description;
        const char* tooltip;
    };

    const std::vector<Case> cases {
        { "off", false, false, false, false, "Monitor", text::monitorOff, text::monitorTooltip },
        { "on", true, false, false, true, "Monitor", text::monitorOn, text::monitorTooltip },
        { "starting", false, true, false, true, "Starting...", text::monitorStarting, text::monitorTooltip },
        { "on over Bluetooth", true, false, true, false, "Monitor", text::monitorBluetooth, text::monitorBluetooth },
        { "starting over Bluetooth", false, true, true, true, "Starting...", text::monitorBluetooth, text::monitorBluetooth },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->monitorEnabled = c.on;
        processor->standaloneMonitoringRequested = c.starting;
        processor->monitorRouteBlocked = c.bluetooth;

        group->syncRecordMode();

        EXPECT_TRUE (group->monitorSwitch.isVisible());
        EXPECT_EQ (group->monitorSwitch.getToggleState(), c.toggle);
        EXPECT_EQ (group->monitorSwitch.getButtonText(), c.caption);
        EXPECT_EQ (group->monitorSwitch.getDescription(), c.description);
        EXPECT_EQ (group->monitorSwitch.getTooltip(), c.tooltip);
    }

    processor->monitorEnabled = false;
    processor->standaloneMonitoringRequested = false;
    processor->monitorRouteBlocked = false;
}

TEST_F (StandaloneGroup, RecordingLeavesTheMonitorUsableAndAPromptLocksIt)
{
    processor->recordData = true;
    group->syncRecordMode();
    EXPECT_TRUE (group->monitorSwitch.isEnabled());
    EXPECT_FALSE (group->overdubSwitch.isEnabled());

    processor->recordData = false;
    stageReplacement();
    group->syncRecordMode();
    EXPECT_FALSE (group->monitorSwitch.isEnabled());

    processor->workspace.clearReplacement (true);
    flip (group->monitorSwitch);
    EXPECT_EQ (host.log.joinIntoString (","), "monitoring 10") << "the switch hands its state to the monitoring request";
}
} // namespace
