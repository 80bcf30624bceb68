#pragma once

#include "editor/MenuModel.h"
#include "editor/NativeButtons.h"
#include "editor/StandaloneMonitoringRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class AudioPluginAudioProcessor;

namespace teqo
{
namespace recordControlsText
{
inline constexpr const char* overdubOn = "Recording replaces the recorded range of existing clips.";
inline constexpr const char* overdubOff = "Recording stops at the next clip.";
inline constexpr const char* monitorBluetooth = bluetoothMonitoringNotice;
inline constexpr const char* monitorOn = "Microphone monitoring on. Use headphones.";
inline constexpr const char* monitorStarting = "Starting microphone monitoring.";
inline constexpr const char* monitorOff = "Microphone monitoring off.";
inline constexpr const char* monitorTooltip = "Listen to your microphone through headphones.";
} // namespace recordControlsText

// What the record group needs of the editor. Message thread.
class RecordControlsHost
{
public:
    virtual ~RecordControlsHost() = default;

    virtual AudioPluginAudioProcessor& recordProcessor() = 0;
    virtual bool signedInWithProcessorAccount() = 0;
    // The editor hosts the workspace page (always, once built).
    virtual bool hasWorkspaceHost() = 0;
    virtual void handleWorkspaceCommand (const juce::var& command) = 0;
    virtual void requestStandaloneRecording (bool atCue) = 0;
    virtual void requestStandaloneMonitoring (bool on, bool confirmed) = 0;
    virtual void setArmedUiState() = 0;
    // The record and process controls back to not armed, then the page state.
    virtual void resetRecordUi() = 0;
    // Shows the menu asynchronously at `target`; `answer` gets the chosen id (0: dismissed).
    virtual void showMenu (const MenuModel& menu, juce::Component& target, std::function<void (int)> answer) = 0;
    // The host while its editor lives, else null: what late menu answers go through.
    virtual std::function<RecordControlsHost*()> guard() = 0;
    // The editor's own record group (the one on screen).
    virtual class RecordControlsGroup* ownRecordGroup() = 0;
};

// The record controls group of the strip: the record button over the overdub switch and, in the
// standalone program, the monitor switch. Message thread.
class RecordControlsGroup : public juce::Component
{
public:
    explicit RecordControlsGroup (RecordControlsHost& host);
    ~RecordControlsGroup() override;

    void resized() override;

    // Both switches in line with the processor: visibility, toggle, enablement, captions,
    // descriptions and tooltips.
    void syncRecordMode();

    // The record action (the button's click and accessibility press).
    void recordAction();
    // The record-mode menu as it would show now, or nothing where the mode does not apply.
    std::optional<MenuModel> recordModeMenu();
    // Opens it (the button's popup-menu press).
    void openRecordModeMenu();

    NativeRecordModeSwitch overdubSwitch { "Overdub" };
    NativeRecordModeSwitch monitorSwitch { "Monitor" };
    std::unique_ptr<NativeRecordButton> recordButton;

private:
    // The processor's mode may change: not a worker or ARA-bound, a defined wrapper, and no take,
    // microphone request, pending capture or arming under way.
    bool modeChangeAllowed();
    void storeRecordMode (bool overdub);
    void overdubClicked();

    RecordControlsHost& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordControlsGroup)
};
} // namespace teqo
