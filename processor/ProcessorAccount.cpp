#include "processor/ProcessorAccount.h"

#include "account/AccountSession.h"
#include "account/BackgroundTasks.h"
#include "account/CloneReferenceRules.h"
#include "account/WorkspacePortraitCache.h"
#include "cloud/AudioFileReading.h"
#include "processor/capture/SourceRegisterAnalysis.h"
#include "cloud/UploadThread.h"
#include "cloud/VocalPreviewMetadata.h"
#include "processor/PluginProcessor.h"
#include "processor/results/ResultRecoveryRecords.h"
#include "processor/results/WorkspaceHistory.h"
#include "workspace/RecordingLimit.h"
#include "workspace/WorkspaceJson.h"

#include <mutex>

namespace teqo
{
ProcessorAccount::ProcessorAccount (AudioPluginAudioProcessor& owner)
    : findOpenEditor ([&owner] { return dynamic_cast<AccountEditor*> (owner.getActiveEditor()); }),
      processor (owner),
      portraits (std::make_shared<WorkspacePortraitCache>())
{
    processor.portraitCache = &portraitLink;
}

ProcessorAccount::~ProcessorAccount()
{
    if (processor.vocalPreviewAccount == this)
        processor.vocalPreviewAccount = nullptr;

    if (processor.portraitCache == &portraitLink)
        processor.portraitCache = nullptr;
}

WorkspaceCloneReferences& ProcessorAccount::cloneReferences()
{
    return processor.cloneReferences;
}

PluginWorkspaceState& ProcessorAccount::workspaceState()
{
    return processor.workspace;
}

void ProcessorAccount::setVoiceRate (int creditsPerSecond)
{
    processor.cps = creditsPerSecond;
}

bool ProcessorAccount::captureOrCloudJobRunning() const
{
    return processor.recordData.load() || processor.processing.load();
}

AccountProcessor::CloneAudioDecoder ProcessorAccount::cloneAudioDecoder()
{
    return [] (const juce::File& file, double maxSeconds, juce::AudioBuffer<float>& audio, double& seconds)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return readStandaloneAudioFile (formats, file, 44100.0, audio, seconds, maxSeconds, false, false,
                                        [] { return ! backgroundTaskShouldExit(); });
    };
}

AccountProcessor::CloneRegisterAnalyser ProcessorAccount::cloneRegisterAnalyser()
{
    return [] (const juce::AudioBuffer<float>& audio, double sampleRate) { return SourceRegisterAnalysis::analyse (audio, sampleRate); };
}

void ProcessorAccount::dropPersonalCatalogue()
{
    auto& catalogue = processor.catalogue.voiceCatalogue();
    catalogue.personalDisplay.clear();
    catalogue.workspaceCatalogCache = juce::var();
}

bool ProcessorAccount::cloneAccess() const
{
    const juce::ScopedLock held (processor.cloneReferences.lock);
    return processor.cloneReferences.access.entitled;
}

juce::var ProcessorAccount::uploadedCloneSettings (const juce::var& clone) const
{
    juce::var uploaded;
    {
        const juce::ScopedLock held (processor.cloneReferences.lock);
        uploaded = processor.cloneReferences.stagedReference;
    }

    return teqo::uploadedCloneSettings (clone, uploaded);
}

void ProcessorAccount::sharePortraitsOf (ProcessorAccount& owner)
{
    const auto displayName = processor.workspace.resultDisplayName (processor.voice);
    const auto record = portraits->savedResult (displayName);
    portraits = owner.portraits;
    portraits->restoreResult (record, displayName);
}

juce::var ProcessorAccount::PortraitLink::savedResult (const juce::String& displayName)
{
    return owner.portraits->savedResult (displayName);
}

void ProcessorAccount::PortraitLink::restoreResult (const juce::var& saved, const juce::String& displayName)
{
    owner.portraits->restoreResult (saved, displayName);
}

AccountProcessor::Reference ProcessorAccount::reference()
{
    // The processor's own weak reference, which it clears first thing in its destructor.
    return [weak = juce::WeakReference<AudioPluginAudioProcessor> (&processor)]() -> AccountProcessor*
    {
        auto* owner = weak.get();
        return owner != nullptr ? &owner->account : nullptr;
    };
}

juce::String ProcessorAccount::accountName() const
{
    const std::scoped_lock lock (processor.cloudJobLock);
    return processor.accountAccessName;
}

juce::String ProcessorAccount::accountToken() const
{
    return processor.accountToken;
}

juce::String ProcessorAccount::backgroundToken() const
{
    return processor.backgroundAccessToken();
}

void ProcessorAccount::setAccountAccess (const juce::String& accountName, const juce::String& accessToken)
{
    processor.setAccountAccess (accountName, accessToken);
}

void ProcessorAccount::setAccessToken (const juce::String& accessToken)
{
    processor.setAccessToken (accessToken);
}

void ProcessorAccount::noteServiceConnection (bool reachable)
{
    processor.noteServiceConnection (reachable);
}

bool ProcessorAccount::serviceAvailable() const
{
    return processor.serviceConnection.available();
}

bool ProcessorAccount::isProcessing() const
{
    return processor.processing.load();
}

juce::String ProcessorAccount::statusMessage() const
{
    return processor.statusMessage;
}

void ProcessorAccount::setStatusMessage (const juce::String& message)
{
    processor.statusMessage = message;
}

void ProcessorAccount::setRecordingLimitSeconds (int seconds)
{
    processor.recordingLimitSeconds.store (seconds);
}

void ProcessorAccount::refreshRecordingLimit()
{
    RecordingSelection selection;

    {
        const std::scoped_lock lock (processor.workspace.lock);
        selection.modelReference = workspaceJson::copy (processor.workspace.modelReference);
        selection.clone = workspaceJson::copy (processor.workspace.clone);
        selection.choir = workspaceJson::copy (processor.workspace.choir);
        selection.group = workspaceJson::copy (processor.workspace.group);
        selection.harmonyStack = workspaceJson::copy (processor.workspace.harmonyStack);
    }

    selection.voiceName = processor.voice;
    const auto stored = processor.recordingLimitSeconds.load();
    processor.recordingLimitSeconds.store (refreshedRecordingLimit (state.processingPolicy, stored, selection));
}

void ProcessorAccount::refreshVocalPreviewPolicy()
{
    processor.refreshVocalPreviewPolicy();
}

void ProcessorAccount::attachVocalPreviewAccount()
{
    processor.vocalPreviewAccount = this;
}

void ProcessorAccount::resetJobHistory (const EditorAccount& account, const juce::String& key)
{
    teqo::resetJobHistory (processor, account, key);
}

void ProcessorAccount::stopStandaloneClip()
{
    processor.stopStandaloneClip();
}

void ProcessorAccount::abandonMicrophoneRequest()
{
    // A take still waiting for the microphone's answer must not start once its account is gone:
    // the answer finds a newer generation and drops itself.
    processor.microphoneRequestGeneration.fetch_add (1);
    processor.microphoneRequestPending.store (false);
    processor.standaloneRecordStarting.store (false);
}

void ProcessorAccount::finishStandaloneCapture()
{
    processor.finishStandaloneCapture();
}

void ProcessorAccount::storeAudioRecoverySetting (const juce::var& setting, const juce::String& accessToken)
{
    const std::scoped_lock lock (processor.cloudJobLock);
    processor.audioRecoverySetting = workspaceJson::copy (setting);
    processor.audioRecoverySettingToken = accessToken;
}

void ProcessorAccount::recoverMissingProcessedFile()
{
    {
        const std::scoped_lock lock (processor.processorMutex, processor.cloudJobLock);
        const auto record = processor.resultRecoveryRecords != nullptr ? processor.resultRecoveryRecords->record() : juce::var();
        const auto path = processor.processedRecordingFilePath.get();

        if (! workspaceJson::isObject (record) || (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile()))
            return;

        processor.processedFileRecoveryNeeded.store (true);
    }

    // Without our locks: the recovery takes them itself.
    processor.recoverMissingProcessedFile();
}

void ProcessorAccount::stopProcessedFileRecovery()
{
    const std::scoped_lock lock (processor.processorMutex, processor.cloudJobLock);
    processor.recoveryGeneration.fetch_add (1);
    processor.processedFileRecoveryRunning.store (false);

    if (processor.recoveryThread != nullptr)
        processor.recoveryThread->signalThreadShouldExit();
}

AccountEditor* ProcessorAccount::activeAccountEditor()
{
    return findOpenEditor != nullptr ? findOpenEditor() : nullptr;
}

bool ProcessorAccount::runsAsAppExtension() const
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_AudioUnitv3;
}

juce::String ProcessorAccount::hostDescription() const
{
    return processor.getHostingDAWInfo();
}

bool ProcessorAccount::editorSignedInWithAccount() const
{
    auto* editor = findOpenEditor != nullptr ? findOpenEditor() : nullptr;
    return editor != nullptr && &editor->accountProcessor() == this && isSignedIn (*editor);
}
} // namespace teqo
