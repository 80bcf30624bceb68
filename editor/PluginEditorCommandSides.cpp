// The editor's sides of the page's commands: the file transfers (the audio import's file
// checks, the clone reference transfer's view of the processor's clone state), the preference
// command's automatic-update setting, and the job, vocal preview and standalone operations.

#include "editor/PluginEditor.h"

#include "commands/VocalPreviewRequest.h"
#include "commands/WorkspaceSnapshotKeys.h"
#include "processor/results/WorkspaceHistory.h"
#include "platform/UpdateClient.h"
#include "processor/timeline/TimelineSnapshot.h"
#include "workspace/TrustedMediaPaths.h"

void AudioPluginAudioProcessorEditor::requestWorkspaceAudioFile (const juce::File& file, bool deleteAfter, const juce::String& name)
{
    audioImporter->requestWorkspaceAudioFile (file, deleteAfter, name);
}

void AudioPluginAudioProcessorEditor::locateCloneReference()
{
    seams.locateCloneReference (*this);
}

//==============================================================================
juce::String AudioPluginAudioProcessorEditor::TransferSide::workspaceClipId() const
{
    return editor.audioProcessor.workspace.getClipId();
}

bool AudioPluginAudioProcessorEditor::TransferSide::readsAudioFileNamed (const juce::String& name) const
{
    const auto extension = name.fromLastOccurrenceOf (".", true, false);
    return name.contains (".") && editor.audioProcessor.formatManager.findFormatForFileExtension (extension) != nullptr;
}

bool AudioPluginAudioProcessorEditor::TransferSide::importsFiles() const
{
    auto& processor = editor.audioProcessor;
    return teqo::inStandaloneProgram (processor.wrapperType) && ! processor.isBoundToARA();
}

juce::File AudioPluginAudioProcessorEditor::TransferSide::importFolder() const
{
    return teqo::audioImportFolder();
}

void AudioPluginAudioProcessorEditor::TransferSide::setProcessorStatus (const juce::String& text)
{
    editor.audioProcessor.processingNotice = text;
}

void AudioPluginAudioProcessorEditor::TransferSide::raiseImportWarning()
{
    ++editor.noticeCounter;
    editor.importWarningExpiry = editor.seams.clock() + 8000.0;
}

juce::Result AudioPluginAudioProcessorEditor::TransferSide::checkAudioFile (const juce::File& file)
{
    juce::AudioBuffer<float> decoded;
    double seconds = 0.0;
    return teqo::decodeStandaloneImport (editor.audioProcessor, file, decoded, seconds);
}

bool AudioPluginAudioProcessorEditor::TransferSide::importStandaloneBacking (const juce::File& file, const juce::String& name)
{
    return editor.audioProcessor.importStandaloneBacking (file, name);
}

void AudioPluginAudioProcessorEditor::TransferSide::sourceReplaced()
{
    editor.advanceClipAudioRevision();
    editor.visualiser.markDirty();

    auto& processor = editor.audioProcessor;
    editor.setProcessButtonEnabled (processor.serviceConnection.available() && processor.voice.get().isNotEmpty());
}

//==============================================================================
bool AudioPluginAudioProcessorEditor::TransferSide::cloneBusy() const
{
    auto& references = editor.audioProcessor.cloneReferences;
    const juce::ScopedLock hold (references.lock);
    return references.intakeBusy;
}

std::uint64_t AudioPluginAudioProcessorEditor::TransferSide::uploadGeneration() const
{
    auto& references = editor.audioProcessor.cloneReferences;
    const juce::ScopedLock hold (references.lock);
    return references.intakeGeneration;
}

juce::MemoryBlock AudioPluginAudioProcessorEditor::TransferSide::referenceSource (const juce::String& sourceId)
{
    return editor.seams.referenceSource (editor, sourceId);
}

void AudioPluginAudioProcessorEditor::TransferSide::startCloneReferenceWorker (teqo::CloneReferenceUpload upload)
{
    editor.seams.startCloneReferenceWorker (editor, std::move (upload));
}

//==============================================================================
void AudioPluginAudioProcessorEditor::LayoutSide::setAutomaticUpdatesEnabled (bool enabled, std::function<void (bool stored)> answer)
{
    teqo::updates::setAutomaticUpdatesEnabled (enabled, std::move (answer));
}

//==============================================================================
void AudioPluginAudioProcessorEditor::JobSide::requestJobHistory (const juce::String& cursor, bool merge)
{
    teqo::requestJobHistory (editor.audioProcessor, editor.account(), cursor, merge);
}

void AudioPluginAudioProcessorEditor::JobSide::downloadWorkspaceJobResult (const juce::String& jobId, bool automatic)
{
    teqo::downloadWorkspaceJobResult (editor.audioProcessor, editor.account(), jobId, automatic);
}

bool AudioPluginAudioProcessorEditor::JobSide::multiClipCapture() const
{
    return teqo::snapshot::rolesOf (editor.audioProcessor).multiClipCapture();
}

void AudioPluginAudioProcessorEditor::JobSide::selectClipForJob (const juce::String& jobId)
{
    editor.fitWorkspaceClipSetup (true, true);
    editor.visualiser.setClipSelected (true);

    if (editor.pageHost != nullptr)
        editor.pageHost->setClipSetupOpen (true, false, jobId);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::PreviewSide::generateVocalPreview (const juce::var& command)
{
    teqo::generateVocalPreview (editor, command);
}

void AudioPluginAudioProcessorEditor::PreviewSide::setVocalPreviewBrowserPlaying (bool playing)
{
    if (auto* preview = editor.audioProcessor.vocalPreview.object.getDynamicObject())
        preview->setProperty ("browserPlaying", playing);
}

void AudioPluginAudioProcessorEditor::PreviewSide::cancelVocalPreview()
{
    editor.audioProcessor.clearVocalPreview();
    teqo::refreshVocalPreviews (editor);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::StandaloneCommandSide::setShortcutBlocked (bool blocked)
{
    editor.audioProcessor.nativeShortcutsBlocked = blocked;
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::refreshResultPlayback()
{
    editor.audioProcessor.raiseClipBlendReset();
}

bool AudioPluginAudioProcessorEditor::StandaloneCommandSide::canAuditionStandaloneClip (bool original)
{
    return editor.audioProcessor.canAuditionStandaloneClip (original);
}

std::optional<double> AudioPluginAudioProcessorEditor::StandaloneCommandSide::selectedTakeStart()
{
    for (const auto& clip : editor.audioProcessor.araTimelineSnapshot().clips)
        if (clip.selected)
            return clip.start;

    return std::nullopt;
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::seekStandaloneClip (double seconds)
{
    editor.audioProcessor.seekStandaloneClip (seconds);
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::setStandaloneBackingVolume (float volume)
{
    editor.audioProcessor.setStandaloneBackingVolume (volume);
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::respondStandaloneBackingKey (const juce::String& id, bool apply)
{
    editor.audioProcessor.respondStandaloneBackingKey (id, apply);
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::removeTimelineBacking()
{
    editor.visualiser.removeTimelineBacking();
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::setSourceTuning (float amount, bool global, int key, const juce::String& scale)
{
    editor.audioProcessor.setSourceTuning (amount, global, key, scale);
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::setSourceTuningBypass (bool bypass)
{
    editor.audioProcessor.setSourceTuningBypass (bypass);
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::setStandalonePlaybackVolume (float volume)
{
    editor.audioProcessor.setStandalonePlaybackVolume (volume);
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::handleStandaloneTransportShortcut (int keyCode, int modifiers)
{
    editor.seams.transportShortcut (editor, juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));
}

void AudioPluginAudioProcessorEditor::StandaloneCommandSide::setStandaloneClipPlaying (bool playing, bool)
{
    editor.seams.setStandaloneClipPlaying (editor, playing);
}
