#pragma once

#include "editor/EditorSeams.h"
#include "editor/OlderPanels.h"
#include "editor/ProcessAction.h"
#include "editor/RecordControlsGroup.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class AudioPluginAudioProcessor;
class AudioPluginAudioProcessorEditor;

namespace teqo
{
// The processor's uploaded clone reference as the process action reads it: it serves a clone
// while it has the clone's identity and has not expired, and a job names it by its service id.
class UploadedCloneReferences final : public ProcessCloneReferences
{
public:
    explicit UploadedCloneReferences (AudioPluginAudioProcessor& owner) : processor (owner) {}

    bool usable (const juce::var& clone, long long nowMs) override;
    juce::var uploadedSettings (const juce::var& clone) override;

private:
    AudioPluginAudioProcessor& processor;
};

// The editor's native controls: the record group of the strip, the older panels (hidden while
// the workspace page exists) with the process and voice-library buttons, the signed-in interface
// and the job panel. Message thread.
class SignedInControls final : public EditorControls, public RecordControlsHost, public ProcessActionEditor
{
    // First: the members below reach the editor while they are built.
    AudioPluginAudioProcessorEditor& editor;

public:
    explicit SignedInControls (AudioPluginAudioProcessorEditor& editor);
    ~SignedInControls() override;

    // EditorControls
    juce::Component& recordGroup() override { return group; }
    bool isProcessButtonEnabled() const override { return middle().processButton.isEnabled(); }
    void enableProcessButton() override { bottom.middle.processButton.setEnabled (true); }
    void disableProcessButton() override { bottom.middle.processButton.setEnabled (false); }
    void takeBegan() override;
    void takeFinished (bool hostTake) override;
    void setNotArmedUiState() override;
    void showVoice (const juce::String& voice) override;
    void setMuteToggle (bool muted) override { top.muteButton.setToggleState (muted, juce::dontSendNotification); }
    void showControlStates (const NativeControlStates& states) override;
    void syncRecordMode() override { group.syncRecordMode(); }
    void loadLoggedInUi() override;
    void fireProcessAction() override { runProcessAction (*this); }
    void showJobProcessButton (const juce::String& caption, bool enabled) override;
    void jobPanelBusy() override;
    void jobPanelIdle (bool resultPlaced) override;

    // RecordControlsHost
    AudioPluginAudioProcessor& recordProcessor() override;
    bool signedInWithProcessorAccount() override;
    bool hasWorkspaceHost() override;
    void handleWorkspaceCommand (const juce::var& command) override;
    void requestStandaloneRecording (bool atCue) override;
    void requestStandaloneMonitoring (bool on, bool confirmed) override;
    void setArmedUiState() override;
    void showMenu (const MenuModel& menu, juce::Component& target, std::function<void (int)> answer) override;
    std::function<RecordControlsHost*()> guard() override;
    void resetRecordUi() override;
    RecordControlsGroup* ownRecordGroup() override { return &group; }

    // ProcessActionEditor
    AudioPluginAudioProcessor& actionProcessor() override { return recordProcessor(); }
    AnimatedButton& processButton() override { return bottom.middle.processButton; }
    juce::String accountName() override;
    juce::String accessToken() override;
    void setEditorNotice (const juce::String& text) override;
    ProcessingGateProcessor::CloneAccess cloneAccess() override;
    ProcessCloneReferences& cloneReferences() override { return uploadedCloneReferences; }
    void ensureCloneReference (const juce::var& clone) override;
    void updateWorkspaceAccess() override;
    bool voiceLibraryVisible() override;
    void closeWebVoiceBrowser() override;
    juce::var diroviZodaStatus() override;
    double diroviZodaReceivedAt() override;
    bool diroviZodaActivationPending() override;
    void requestDiroviZoda (const juce::String& rewardId, bool force, bool enroll) override;
    juce::File diroviZodaTokenFile() override;
    void startProcessing (const juce::String& selection) override;
    double clock() override;
    long long wallClock() override { return juce::Time::currentTimeMillis(); }

    // The voice library button's click: shows or hides the older library page, checking the
    // service once before its first showing.
    void voiceLibraryAction();
    // The account menu as it would show now, and its answer.
    MenuModel currentAccountMenu();
    void accountMenuChosen (int result);
    void showDropdownMenu();
    // The Mute button's click.
    void muteClicked();

    UploadedCloneReferences uploadedCloneReferences;

    RecordControlsGroup group { *this };
    TopPanel top;
    BottomPanel bottom;
    MainPanel main;

private:
    const MiddleGroup& middle() const { return bottom.middle; }
    // The process button's caption and enablement for the processor's state now.
    void refreshProcessButton();
    // The panel's controls that a running job locks, and the voice-library button's caption.
    void setJobLockedControls (bool enabled);
    void refreshVisualiser();

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> transposeAttachment, timingAttachment;
    bool healthChecked = false;
};
} // namespace teqo
