#include "editor/SignedInControls.h"

#include "account/CloneReferenceRules.h"
#include "account/DiroviZodaStatus.h"
#include "cloud/UploadThread.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "web/AccountWebViews.h"

#include <thread>

namespace teqo
{
namespace
{
SignedInControls* controlsOf (AudioPluginAudioProcessorEditor* editor)
{
    return editor != nullptr ? dynamic_cast<SignedInControls*> (editor->controls.get()) : nullptr;
}
} // namespace

bool UploadedCloneReferences::usable (const juce::var& clone, long long nowMs)
{
    const juce::ScopedLock held (processor.cloneReferences.lock);
    return cloneReferenceUsable (clone, processor.cloneReferences.stagedReference, nowMs);
}

juce::var UploadedCloneReferences::uploadedSettings (const juce::var& clone)
{
    return processor.account.uploadedCloneSettings (clone);
}

SignedInControls::SignedInControls (AudioPluginAudioProcessorEditor& owner)
    : editor (owner), uploadedCloneReferences (owner.audioProcessor)
{
    group.recordButton->setCompactStyle (true);
    bottom.recordGroup = &group;

    processButton().onClick = [this] { editor.fireProcessAction(); };
    bottom.middle.voiceLibraryButton.onClick = [this] { voiceLibraryAction(); };
    top.menuButton.onClick = [this] { showDropdownMenu(); };
    top.muteButton.onClick = [this] { muteClicked(); };
    top.creditsLink.onClick = [this]
    {
        if (editor.legacyPayments != nullptr)
            editor.legacyPayments->getAndOpenPaylink();
    };
}

SignedInControls::~SignedInControls()
{
    // The older panels are the editor's children while it lives; they leave with the controls.
    for (auto* panel : std::initializer_list<juce::Component*> { &top, &bottom, &main })
        if (auto* parent = panel->getParentComponent())
            parent->removeChildComponent (panel);
}

//==============================================================================
// The record controls

AudioPluginAudioProcessor& SignedInControls::recordProcessor()
{
    return editor.audioProcessor;
}

bool SignedInControls::signedInWithProcessorAccount()
{
    return editor.signedInWithProcessorAccount();
}

bool SignedInControls::hasWorkspaceHost()
{
    return editor.pageHost != nullptr;
}

void SignedInControls::handleWorkspaceCommand (const juce::var& command)
{
    editor.handleWorkspaceCommand (command);
}

void SignedInControls::requestStandaloneRecording (bool atCue)
{
    editor.requestStandaloneRecording (atCue);
}

void SignedInControls::requestStandaloneMonitoring (bool on, bool confirmed)
{
    editor.requestStandaloneMonitoring (on, confirmed);
}

void SignedInControls::setArmedUiState()
{
    auto& processor = editor.audioProcessor;

    // The audio callback stops appending first, then its current block ends.
    processor.recordData.store (false);

    while (processor.inProcessBlock.load())
        std::this_thread::yield();

    processor.finishCaptureSpool();
    processor.serviceCaptureSourceUi();
    processor.recordControlsBusy.store (true);
    processor.captureArmed.store (true);

    group.recordButton->setButtonText ("Stop");
    group.recordButton->setArmed (true);

    if (editor.pageHost != nullptr)
        editor.publish (true);
}

void SignedInControls::resetRecordUi()
{
    editor.setNotArmedUiState();
}

void SignedInControls::setNotArmedUiState()
{
    auto& processor = editor.audioProcessor;
    auto& button = *group.recordButton;

    button.setButtonText (! inStandaloneProgram (processor.wrapperType) && processor.isBoundToARA() ? "Capture" : "Record");
    button.setArmed (false);
    button.setRecording (false);

    // A capture that was armed and never started is called off.
    processor.captureArmed.store (false);
    processor.recordRequested.store (false);
    processor.recordControlsBusy.store (false);

    refreshProcessButton();
    group.syncRecordMode();
}

void SignedInControls::takeBegan()
{
    editor.audioProcessor.recordRequested.store (false);
    group.recordButton->setButtonText ("Stop");
    group.recordButton->setArmed (false);
    group.recordButton->setRecording (true);
    disableProcessButton();
    group.syncRecordMode();
}

void SignedInControls::takeFinished (bool hostTake)
{
    setNotArmedUiState();

    if (hostTake)
        editor.recomputeProcessButton();
}

void SignedInControls::showMenu (const MenuModel& menu, juce::Component& target, std::function<void (int)> answer)
{
    menu.build().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), std::move (answer));
}

std::function<RecordControlsHost*()> SignedInControls::guard()
{
    return [target = editor.selfPointer()]() -> RecordControlsHost* { return controlsOf (target.get()); };
}

void SignedInControls::showControlStates (const NativeControlStates& states)
{
    if (states.processEnabled != isProcessButtonEnabled())
        middle().processButton.isEnabled() ? disableProcessButton() : enableProcessButton();

    auto& button = *group.recordButton;

    if (button.isEnabled() != states.recordEnabled)
    {
        button.setEnabled (states.recordEnabled);

        if (! states.recordEnabled)
            button.clearAnimation();
    }

    button.setButtonText (states.recordCaption);
    button.setArmed (states.recordBlinking);
    button.setRecording (states.recordingMark);
}

void SignedInControls::showVoice (const juce::String& voice)
{
    top.titleLabel.setText ("Voice: " + voice, juce::dontSendNotification);
}

//==============================================================================
// The signed-in interface

void SignedInControls::refreshProcessButton()
{
    auto& processor = editor.audioProcessor;
    auto& button = processButton();
    const auto phase = processor.cloudJobPhase.load();

    if (! processor.processing.load())
    {
        button.setLabel ("Process");
        // The take in the processor is the clip: loaded, recorded or the host region's.
        const auto clipPresent = processor.recordBufferLen.load() != 0;
        button.setEnabled (processor.serviceConnection.available() && clipPresent && ! processor.recordData.load()
                           && processor.voice.get().isNotEmpty());
        return;
    }

    // The phases in which the job can still be cancelled are the job client's.
    button.setLabel (phase == cloudJobPhase::cancelling ? processActionText::cancelling : "Cancel job");
    button.setEnabled (processButtonFor (phase).enabled);
}

void SignedInControls::setJobLockedControls (bool enabled)
{
    const auto araBound = editor.audioProcessor.isBoundToARA();
    bottom.middle.voiceLibraryButton.setEnabled (enabled);
    editor.voiceLibraryEnabled = enabled;
    bottom.sliders.transposeSlider.setEnabled (enabled);
    bottom.sliders.timingSlider.setEnabled (enabled);
    bottom.middle.statusLabel.setEnabled (enabled);

    if (! araBound)
        top.muteButton.setEnabled (enabled);
}

void SignedInControls::refreshVisualiser()
{
    auto& visualiser = editor.visualiser;
    visualiser.updatePlaybackSelector();
    visualiser.updateWaveformCache (true);
    visualiser.updateAnimation();
    visualiser.synchroniseFrameClock();
    visualiser.repaint();
}

void SignedInControls::loadLoggedInUi()
{
    auto& processor = editor.audioProcessor;
    const auto araBound = processor.isBoundToARA();
    const auto standalone = inStandaloneProgram (processor.wrapperType);
    auto& voiceLibrary = bottom.middle.voiceLibraryButton;

    auto connectionChecked = [target = editor.selfPointer()] (bool online)
    {
        auto* owner = target.get();

        if (auto* self = controlsOf (owner))
        {
            const juce::String caption = online ? "Show Voice Library" : "Retry Connection";
            self->bottom.middle.voiceLibraryButton.setLabel (caption);
            owner->voiceLibraryText = caption;
            self->bottom.middle.voiceLibraryButton.setEnabled (! owner->audioProcessor.processing.load());
        }
    };
    editor.checkInternetConnectionAndSetupBrowser ([connectionChecked] { connectionChecked (true); },
                                                   [connectionChecked] (const juce::String&) { connectionChecked (false); }, false);

    if (! araBound)
        top.muteButton.setVisible (processor.processedAvailable.load());

    const auto credits = "Credits: " + juce::String ((juce::int64) processor.account.accountState().counters->creditBalance.load());

    if (top.creditsLink.getButtonText() != credits)
        top.creditsLink.setButtonText (credits);

    if (editor.signedInWithProcessorAccount() && editor.loginPage != nullptr)
        editor.removeSignInPage();

    if (! araBound)
        top.muteButton.setClickingTogglesState (true);

    auto& sliders = bottom.sliders;
    transposeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "transpose",
                                                                                                   sliders.transposeSlider);
    timingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "timing",
                                                                                                sliders.timingSlider);

    for (auto* slider : { &sliders.transposeSlider, &sliders.timingSlider })
    {
        slider->onDragStart = [this] { editor.processorCommands.beginWorkspaceEdit ("Change clip settings"); };
        slider->onDragEnd = [this] { editor.processorCommands.endWorkspaceEdit(); };
    }

    const auto processing = processor.processing.load();
    group.recordButton->setEnabled (! processing);
    top.creditsLink.setEnabled (! processing);
    editor.creditsEnabled = ! processing;
    sliders.transposeSlider.setEnabled (! processing);
    sliders.timingSlider.setEnabled (! processing);

    refreshProcessButton();

    if (! processor.recordData.load() && processor.captureArmed.load())
        setArmedUiState();

    auto& record = *group.recordButton;

    if (processor.recordData.load())
    {
        record.setButtonText ("Stop");
        record.setRecording (true);

        if (! araBound)
            top.muteButton.setEnabled (false);

        disableProcessButton();
        top.creditsLink.setEnabled (false);
    }
    else if (standalone || araBound || ! processor.recordRequested.load())
    {
        record.setButtonText (araBound && ! standalone ? "Capture" : "Record");
    }

    if (const juce::String voice = processor.voice; voice.isNotEmpty())
        showVoice (voice);

    editor.setWantsKeyboardFocus (true);

    // The older panels are laid out and kept in step, but stay hidden: the editor always builds
    // its workspace page, at the latest right after this first call from its constructor.
    const auto layout = editorLayout::olderLayout (editor.getWidth(), editor.getHeight());
    top.setBounds (layout.topPanel);
    bottom.setBounds (layout.bottomPanel);
    main.setBounds (layout.clipView);

    for (auto* panel : std::initializer_list<juce::Component*> { &bottom, &top, &main })
    {
        panel->setVisible (false);

        if (panel->getParentComponent() != &editor)
            editor.addChildComponent (panel);
    }

    voiceLibrary.setLabel ("Show Voice Library");
    editor.voiceLibraryText = "Show Voice Library";

    if (group.getParentComponent() != &editor)
        editor.addChildComponent (group);

    editor.resized();

    if (editor.pageHost != nullptr)
    {
        editor.publish (true);

        if (editor.signedInWithProcessorAccount())
            editor.billing->openPendingCheckout();

        editor.updateWorkspaceTimelineLayout();
    }

    refreshVisualiser();

    editor.doUpdateAccountInfo (true, true);
    editor.updateWorkspaceAccess();
    editor.lastAccountRefresh = editor.seams.clock();
    editor.startTimer (AudioPluginAudioProcessorEditor::timerMilliseconds);

    // The process button keeps its job phase's state: a running job can still be cancelled.
    if (processing)
    {
        group.recordButton->setEnabled (false);
        group.recordButton->clearAnimation();
        voiceLibrary.setEnabled (false);
        sliders.transposeSlider.setEnabled (false);
        sliders.timingSlider.setEnabled (false);

        if (! araBound)
            top.muteButton.setEnabled (false);
    }
}

//==============================================================================
// The job panel

void SignedInControls::showJobProcessButton (const juce::String& caption, bool enabled)
{
    auto& button = processButton();
    button.setLabel (caption);

    if (button.isEnabled() != enabled)
        button.setEnabled (enabled);
}

void SignedInControls::jobPanelBusy()
{
    disableProcessButton();
    setJobLockedControls (false);
    bottom.middle.voiceLibraryButton.setLabel ("Show Voice Library");
    editor.voiceLibraryText = "Show Voice Library";
}

void SignedInControls::jobPanelIdle (bool resultPlaced)
{
    processButton().setLabel ("Process");
    enableProcessButton();
    setJobLockedControls (true);

    if (resultPlaced && ! editor.audioProcessor.isBoundToARA())
        top.muteButton.setVisible (true);

    refreshVisualiser();

    if (resultPlaced)
    {
        editor.doUpdateAccountInfo (false, true);
        editor.requestAudioRecovery (false, {});
    }
}

//==============================================================================
// The process action's view of the editor

juce::String SignedInControls::accountName()
{
    return editor.session.userName;
}

juce::String SignedInControls::accessToken()
{
    return editor.session.account.accessToken;
}

void SignedInControls::setEditorNotice (const juce::String& text)
{
    editor.notice = text;
}

ProcessingGateProcessor::CloneAccess SignedInControls::cloneAccess()
{
    return editor.processorCommands.cloneAccess();
}

void SignedInControls::ensureCloneReference (const juce::var& clone)
{
    std::function<void (ProcessingGateEditor&)> again = [] (ProcessingGateEditor& gate) { requestWorkspaceProcessing (gate, 0, false); };
    editor.ensureCloneReference (clone, std::move (again));
}

void SignedInControls::updateWorkspaceAccess()
{
    editor.updateWorkspaceAccess();
}

bool SignedInControls::voiceLibraryVisible()
{
    return editor.libraryView != nullptr && editor.libraryView->isVisible();
}

void SignedInControls::closeWebVoiceBrowser()
{
    editor.closeWebVoiceBrowser();
    bottom.middle.voiceLibraryButton.setLabel ("Show Voice Library");
    editor.voiceLibraryText = "Show Voice Library";
    editor.updateWorkspaceTimelineLayout();
    refreshVisualiser();
}

juce::var SignedInControls::diroviZodaStatus()
{
    return editor.audioProcessor.account.accountState().diroviZoda.status;
}

double SignedInControls::diroviZodaReceivedAt()
{
    return editor.audioProcessor.account.accountState().diroviZoda.receivedAt;
}

bool SignedInControls::diroviZodaActivationPending()
{
    return editor.audioProcessor.account.accountState().diroviZoda.activationPending;
}

void SignedInControls::requestDiroviZoda (const juce::String& rewardId, bool force, bool enroll)
{
    editor.requestDiroviZoda (rewardId, force, enroll);
}

juce::File SignedInControls::diroviZodaTokenFile()
{
    return diroviZodaCredentialFile (accountName());
}

void SignedInControls::startProcessing (const juce::String& selection)
{
    // The editor's source name is empty for its whole life.
    editor.audioProcessor.startCloudProcessing (selection, {});
}

double SignedInControls::clock()
{
    return editor.seams.clock();
}

//==============================================================================
// The older panels' other buttons

void SignedInControls::voiceLibraryAction()
{
    if (voiceLibraryVisible())
    {
        closeWebVoiceBrowser();
        return;
    }

    if (healthChecked)
    {
        editor.legacyPayments->openWebVoiceBrowser();
        return;
    }

    const auto target = editor.selfPointer();
    editor.checkInternetConnectionAndSetupBrowser (
        [target]
        {
            if (auto* self = controlsOf (target.get()))
            {
                self->healthChecked = true;
                target.get()->legacyPayments->openWebVoiceBrowser();
            }
        },
        [target] (const juce::String&)
        {
            if (auto* self = controlsOf (target.get()))
                self->refreshVisualiser();
        },
        false);
}

MenuModel SignedInControls::currentAccountMenu()
{
    return accountMenu (editor.sizeOptions, editor.sizeId, ! editor.audioProcessor.isBoundToARA());
}

void SignedInControls::accountMenuChosen (int result)
{
    if (result >= 1 && result <= 4)
    {
        editor.onSizeSelected (result);
        top.resized();
    }
    else if (result == logOutMenuId)
    {
        editor.signOut();
    }
}

void SignedInControls::showDropdownMenu()
{
    currentAccountMenu().build (&top.menuLook).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&top.menuButton),
                                                             [target = editor.selfPointer()] (int result)
                                                             {
                                                                 if (auto* self = controlsOf (target.get()))
                                                                     self->accountMenuChosen (result);
                                                             });
}

void SignedInControls::muteClicked()
{
    auto& processor = editor.audioProcessor;
    processor.setStandaloneClipBlend (top.muteButton.getToggleState() ? 0.0f : 1.0f);
    processor.clipBlendResetPending.store (true);
}
} // namespace teqo
