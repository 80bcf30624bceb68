// What the editor offers the features around it: the page commands, the processing request,
// clip reopening, job result export, vocal previews, linked providers and take capture. Each
// member forwards to the processor, to the editor's views or to the seam of a feature that is
// not joined yet.

#include "editor/PluginEditor.h"
#include "editor/ClipTimelineComponent.h"

#include "account/CloneAccess.h"
#include "account/AccountSession.h"
#include "account/PrivateVoices.h"
#include "commands/WorkspaceCommands.h"
#include "commands/WorkspaceSnapshot.h"
#include "processor/results/ClipReopening.h"
#include "processor/timeline/CapturedClipTimeline.h"

bool AudioPluginAudioProcessorEditor::signedInWithProcessorAccount() const
{
    return session.account.signedIn && session.account.accessToken.isNotEmpty()
           && session.account.accessToken == audioProcessor.accountToken;
}

void AudioPluginAudioProcessorEditor::showLoginUi()
{
    seams.showLoginUi (*this);
}

void AudioPluginAudioProcessorEditor::updateWorkspaceAccess()
{
    seams.updateWorkspaceAccess (*this);
}

void AudioPluginAudioProcessorEditor::loadLoggedInUi()
{
    seams.loadLoggedInUi (*this);
}

void AudioPluginAudioProcessorEditor::doUpdateAccountInfo (bool timed, bool pageDriven)
{
    seams.doUpdateAccountInfo (*this, timed, pageDriven);
}

juce::var AudioPluginAudioProcessorEditor::workspaceSnapshot()
{
    // Finished backing-track loads are taken over before the state that shows them is built.
    audioProcessor.pollStandaloneBacking();
    return teqo::workspaceSnapshot (snapshotSide);
}

juce::var AudioPluginAudioProcessorEditor::workspacePageState()
{
    audioProcessor.pollStandaloneBacking();
    return teqo::workspacePageState (snapshotSide);
}

juce::String AudioPluginAudioProcessorEditor::workspaceAudioPath (bool processed)
{
    return teqo::workspaceAudioPath (snapshotSide, processed);
}

//==============================================================================
// What the state object reads of the editor

teqo::SnapshotTimeline::Undo AudioPluginAudioProcessorEditor::SnapshotSide::undoHistory() const
{
    const auto& history = editor.audioProcessor.undoHistory;

    if (history == nullptr)
        return {};

    const auto [undo, redo] = history->available();
    return { (std::int64_t) history->revision.load(), undo, redo };
}

bool AudioPluginAudioProcessorEditor::SnapshotSide::tuningFailed() const
{
    const auto* timeline = dynamic_cast<const CapturedClipTimeline*> (editor.audioProcessor.captureTimeline.get());

    if (timeline == nullptr)
        return false;

    for (const auto& clip : timeline->clips())
        if (clip->tuningFailed && ! clip->hidden)
            return true;

    return false;
}

bool AudioPluginAudioProcessorEditor::SnapshotSide::isForeground() const
{
    return editor.billing->workspaceIsForeground != nullptr && editor.billing->workspaceIsForeground();
}

bool AudioPluginAudioProcessorEditor::SnapshotSide::presentationRestorePending() const
{
    return editor.reveal.workspaceRevealPosted && ! editor.reveal.workspaceRevealed;
}

void AudioPluginAudioProcessorEditor::SnapshotSide::resetCloneAccess (const juce::String& account)
{
    teqo::resetCloneAccess (editor.audioProcessor.cloneReferences, account);
}

juce::var AudioPluginAudioProcessorEditor::SnapshotSide::currentCloneReference (const juce::var& selection, const juce::String& clipId)
{
    return editor.audioProcessor.cloneReferences.current (selection, clipId);
}

bool AudioPluginAudioProcessorEditor::SnapshotSide::cloneReferenceAvailable (const juce::var& record)
{
    return teqo::WorkspaceCloneReferences::available (record);
}

void AudioPluginAudioProcessorEditor::SnapshotSide::resetPrivateVoices (const juce::String& account)
{
    teqo::resetPrivateVoices (editor.audioProcessor.account.accountState(), account);
}

void AudioPluginAudioProcessorEditor::SnapshotSide::requestPrivateVoices()
{
    // The first read of the account: the first page of the voice list.
    teqo::requestPrivateVoices (editor, false, juce::var (new juce::DynamicObject()));
}

teqo::SnapshotVoices::PrivateVoices AudioPluginAudioProcessorEditor::SnapshotSide::privateVoices() const
{
    const auto& state = editor.audioProcessor.account.accountState().privateVoices;
    PrivateVoices voices;
    voices.list = state.list;
    voices.detail = state.detail;
    voices.busy = state.busy;
    voices.requested = state.loaded;
    voices.message = state.message;
    voices.completedRequest = state.completedRequest;
    return voices;
}

void AudioPluginAudioProcessorEditor::SnapshotSide::dropResultPortrait()
{
    editor.resultPortraitUrl.clear();
    editor.visualiser.setResultVoice ({}, {});
}

teqo::SnapshotPreferences AudioPluginAudioProcessorEditor::SnapshotSide::preferences() const
{
    teqo::SnapshotPreferences preferences;
    preferences.advancedMode = editor.advancedMode;
    preferences.reduceMotion = editor.reduceMotion();
    preferences.warnBeforeOverdub = editor.warnBeforeOverdub;
    preferences.sizeId = editor.sizeId;
    preferences.updateNotice = editor.updateNotice;
    return preferences;
}

void AudioPluginAudioProcessorEditor::SnapshotSide::showControlStates (const teqo::NativeControlStates& states)
{
    editor.controls->showControlStates (states);
    editor.visualiser.setEnabled (states.visualiserEnabled);
}

void AudioPluginAudioProcessorEditor::SnapshotSide::showHint (const juce::String& hint)
{
    if (editor.hintLabel.getText() != hint)
        editor.hintLabel.setText (hint, juce::dontSendNotification);
}

void AudioPluginAudioProcessorEditor::handleWorkspaceCommand (const juce::var& command)
{
    teqo::handleWorkspaceCommand (*this, command);
}

void AudioPluginAudioProcessorEditor::publish (bool force)
{
    if (pageHost != nullptr)
        pageHost->publish (force);
}

//==============================================================================
// teqo::WorkspaceCommandEditor

teqo::EditorAccount AudioPluginAudioProcessorEditor::account() const
{
    return session.account;
}

namespace
{
// Sets a host parameter to a value in its own range, telling the host at once.
void setParameterValue (AudioPluginAudioProcessor& processor, const juce::String& id, double value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
}
} // namespace

void AudioPluginAudioProcessorEditor::setTransposeControl (double semitones)
{
    setParameterValue (audioProcessor, "transpose", semitones);
}

void AudioPluginAudioProcessorEditor::setTimingControl (double timing)
{
    setParameterValue (audioProcessor, "timing", timing);
}

void AudioPluginAudioProcessorEditor::showVoice (const juce::String& voice)
{
    controls->showVoice (voice);
}

void AudioPluginAudioProcessorEditor::removeSelectedTimelineClip (const juce::String& clipId)
{
    visualiser.clipTimeline().removeSelectedClip (clipId);
}

void AudioPluginAudioProcessorEditor::beginStandaloneRecording()
{
    requestStandaloneRecording (false);
}

void AudioPluginAudioProcessorEditor::openWorkspaceJobClip (const juce::String& clipId, const juce::String& jobId)
{
    teqo::reopenWorkspaceClip (audioProcessor, *this, clipId, jobId);
}

void AudioPluginAudioProcessorEditor::loadStandaloneAudioFile (const juce::File& file)
{
    teqo::loadStandaloneAudioFile (audioProcessor, transferSide, file, {});
}

void AudioPluginAudioProcessorEditor::setNotArmedUiState()
{
    controls->setNotArmedUiState();
    publish (true);
}

//==============================================================================
// teqo::ProcessingGateEditor and teqo::VocalPreviewEditor

bool AudioPluginAudioProcessorEditor::ensureCloneReference (const juce::var& clone,
                                                            std::function<void (teqo::ProcessingGateEditor&)> continuation)
{
    return seams.ensureCloneReference (*this, clone, [target = selfPointer(), continuation = std::move (continuation)]
    {
        if (auto* editor = target.get())
            continuation (*editor);
    });
}

bool AudioPluginAudioProcessorEditor::ensureCloneReference (const juce::var& clone,
                                                            std::function<void (teqo::VocalPreviewEditor&)> continuation)
{
    return seams.ensureCloneReference (*this, clone, [target = selfPointer(), continuation = std::move (continuation)]
    {
        if (auto* editor = target.get())
            continuation (*editor);
    });
}

void AudioPluginAudioProcessorEditor::fireProcessAction()
{
    seams.fireProcessAction (*this);
}

//==============================================================================
// teqo::ClipReopenHost and teqo::JobResultEditor

void AudioPluginAudioProcessorEditor::stopStandaloneClip()
{
    audioProcessor.stopStandaloneClip();
}

void AudioPluginAudioProcessorEditor::setStandaloneClipBlend (float blend)
{
    audioProcessor.setStandaloneClipBlend (blend);
}

void AudioPluginAudioProcessorEditor::setTransposeAndTiming (double transpose, double timing)
{
    setTransposeControl (transpose);
    setTimingControl (timing);
}

void AudioPluginAudioProcessorEditor::activateProcessedFileRecovery (const juce::var& recovery, const juce::String& jobId, bool)
{
    // The processor decides itself whether the processed file is missing.
    auto clip = juce::var (new juce::DynamicObject());
    clip.getDynamicObject()->setProperty ("resultRecovery", recovery);
    clip.getDynamicObject()->setProperty ("jobId", jobId);
    audioProcessor.activateProcessedFileRecovery (clip);
}

void AudioPluginAudioProcessorEditor::clipReloaded()
{
    visualiser.setResultVoice ({}, {});
    visualiser.markDirty();
}

void AudioPluginAudioProcessorEditor::openClipSetup (const juce::String& jobId, bool reset)
{
    fitWorkspaceClipSetup (true, true);

    if (pageHost != nullptr)
        pageHost->setClipSetupOpen (true, reset, jobId);
}

void AudioPluginAudioProcessorEditor::refreshAfterExport()
{
    updateWorkspaceAccess();
    publish (true);
}

juce::Component* AudioPluginAudioProcessorEditor::presentedWorkspacePage()
{
    return pageHost != nullptr && pageHost->presented ? pageHost.get() : nullptr;
}

//==============================================================================
// teqo::AccountConnectionEditor

void AudioPluginAudioProcessorEditor::rereadAccountProfile()
{
    seams.rereadAccountProfile (*this);
}

std::function<teqo::AccountConnectionEditor*()> AudioPluginAudioProcessorEditor::connectionCallbackPointer()
{
    return [target = selfPointer()]() -> teqo::AccountConnectionEditor* { return target.get(); };
}

//==============================================================================
// teqo::TakeViewLink

void AudioPluginAudioProcessorEditor::takeBegan()
{
    controls->takeBegan();
    visualiser.resetForNewRecording();
    visualiser.markDirty();
}

void AudioPluginAudioProcessorEditor::takeFinished (bool hostTake)
{
    controls->takeFinished (hostTake);
    visualiser.markDirty();
    advanceClipAudioRevision();
    publish (true);
}

void AudioPluginAudioProcessorEditor::clipAudioChanged()
{
    visualiser.markDirty();
    advanceClipAudioRevision();
    publish (true);
}
