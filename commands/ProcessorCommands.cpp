#include "commands/ProcessorCommands.h"

#include "account/CloneAccess.h"
#include "account/CloneReferenceRules.h"
#include "processor/PluginProcessor.h"
#include "processor/host/HostingDawInfo.h"

namespace teqo
{
bool ProcessorCommands::activateAraEditorSession()
{
    return processor.activateAraEditorSession();
}

juce::String ProcessorCommands::accountToken() const
{
    return processor.accountToken;
}

bool ProcessorCommands::serviceAvailable() const
{
    return processor.serviceConnection.available();
}

bool ProcessorCommands::isProcessing() const
{
    return processor.processing.load();
}

bool ProcessorCommands::isCapturing() const
{
    return processor.recordData.load();
}

bool ProcessorCommands::isStandaloneRecordStarting() const
{
    return processor.standaloneRecordStarting.load();
}

bool ProcessorCommands::isCaptureArmed() const
{
    return processor.captureArmed.load();
}

bool ProcessorCommands::isRecordRequested() const
{
    return processor.recordRequested.load();
}

bool ProcessorCommands::isBoundToAra() const
{
    return processor.isBoundToARA();
}

bool ProcessorCommands::isSourceSyncing() const
{
    return processor.sourceSyncing.load();
}

bool ProcessorCommands::isStandaloneMainProcessor() const
{
    return processor.isStandaloneMainProcessor();
}

std::pair<int, int> ProcessorCommands::sourceRange() const
{
    return processor.standaloneSourceRange();
}

double ProcessorCommands::clipPositionSampleRate() const
{
    return processor.clipPositionSampleRate;
}

double ProcessorCommands::clipSourceStart() const
{
    return processor.standaloneClipSourceStart;
}

juce::String ProcessorCommands::voice() const
{
    return processor.voice;
}

bool ProcessorCommands::sourceTuningReady() const
{
    return processor.sourceTuningReady (false);
}

SourceTuningSettings ProcessorCommands::effectiveSourceTuning() const
{
    return processor.sourceTuningSettings();
}

double ProcessorCommands::transpose() const
{
    return processor.workspaceTranspose();
}

double ProcessorCommands::timing() const
{
    return processor.parameters.getRawParameterValue ("timing")->load();
}

bool ProcessorCommands::hasProcessedResult() const
{
    return processor.processedAvailable.load() && processor.processedBuffer.getNumSamples() > 0;
}

bool ProcessorCommands::resultCoversView() const
{
    // Only the standalone clip views show a part of the source; elsewhere the result is the clip's.
    if (! processor.carriesStandaloneView())
        return true;

    const auto [first, end] = processor.standaloneSourceRange();
    const auto rate = processor.clipPositionSampleRate;

    if (! hasProcessedResult() || first == end || ! (rate > 0.0))
        return false;

    // Half a sample and a little more of slack at each end, for the rounding of the range.
    const auto tolerance = 0.51 / rate;
    const auto resultStart = processor.standaloneResultSourceStart;
    const auto resultEnd = resultStart + processor.processedBuffer.getNumSamples() / rate;
    return resultStart <= first / rate + tolerance && resultEnd >= end / rate - tolerance;
}

bool ProcessorCommands::resultRangeComplete() const
{
    return processor.resultRangeComplete.load();
}

juce::String ProcessorCommands::processedRecordingFilePath() const
{
    return processor.processedRecordingFilePath;
}

ProcessingGateProcessor::CloneAccess ProcessorCommands::cloneAccess() const
{
    return cloneAccessOf (processor.cloneReferences);
}

juce::var ProcessorCommands::processingAccess() const
{
    // The account's last processing access refresh keeps it for its own account only, and drops
    // it while the service is unreachable.
    return processor.account.accountState().processingAccess.access;
}

void ProcessorCommands::refreshRecordingLimit()
{
    processor.account.refreshRecordingLimit();
}

int ProcessorCommands::recordingLimitSeconds() const
{
    return processor.recordingLimitSeconds.load();
}

void ProcessorCommands::setCps (int creditsPerSecond)
{
    processor.cps = creditsPerSecond;
}

void ProcessorCommands::rememberLocalClip()
{
    processor.rememberLocalClip();
}

void ProcessorCommands::stopStandaloneClip()
{
    processor.stopStandaloneClip();
}

PluginWorkspaceState& ProcessorCommands::workspaceState()
{
    return processor.workspace;
}

//==============================================================================
void ProcessorCommands::requestClipFlush()
{
    processor.araClipFlushPending.exchange (true);
}

void ProcessorCommands::beginWorkspaceEdit (const juce::String& label)
{
    processor.beginWorkspaceEdit (label);
}

void ProcessorCommands::endWorkspaceEdit()
{
    processor.endWorkspaceEdit();
}

void ProcessorCommands::workspaceWebEditGesture (bool begin)
{
    processor.workspaceWebEditGesture (begin);
}

void ProcessorCommands::requestWorkspaceUndo (bool redo)
{
    processor.requestWorkspaceUndo (redo);
}

void ProcessorCommands::setVoice (const juce::String& newVoice)
{
    processor.voice = newVoice;
}

bool ProcessorCommands::cloneReferenceReady (const juce::var& clone)
{
    // An uploaded reference that still serves the clone needs no local recording.
    auto& references = processor.cloneReferences;
    const juce::ScopedLock hold (references.lock);

    if (cloneReferenceUsable (clone, references.stagedReference, juce::Time::currentTimeMillis()))
        return true;

    const auto record = references.find (clone);

    if (! record.isObject() || static_cast<bool> (record["unavailable"]))
        return false;

    for (const auto* key : { "path", "sourcePath" })
    {
        const auto path = record[key].toString();
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            return true;
    }

    return false;
}

void ProcessorCommands::setCloneMessage (const juce::String& message)
{
    auto& references = processor.cloneReferences;
    const juce::ScopedLock hold (references.lock);
    references.intakeMessage = message;
}

int ProcessorCommands::cloudJobPhase() const
{
    return processor.cloudJobPhase.load();
}

bool ProcessorCommands::cancelAraPeerJob()
{
    return processor.cancelAraPeerJob();
}

bool ProcessorCommands::inStandaloneProgram() const
{
    return teqo::inStandaloneProgram (processor.wrapperType);
}

bool ProcessorCommands::isMicrophoneRequestPending() const
{
    return processor.microphoneRequestPending.load();
}

void ProcessorCommands::cancelMicrophoneRequest()
{
    ++processor.microphoneRequestGeneration;
    processor.microphoneRequestPending.exchange (false);
}

void ProcessorCommands::finishStandaloneCapture()
{
    processor.finishStandaloneCapture();
}

void ProcessorCommands::finishDawCapture()
{
    processor.finishDawCapture();
}

void ProcessorCommands::clearCaptureStartRequests()
{
    processor.standaloneRecordStarting.exchange (false);
    processor.recordRequested.exchange (false);
}

void ProcessorCommands::runSessionCommand (const juce::var& command)
{
    // A copy: the command may end the controller that installed the handler.
    if (auto handler = processor.sessionCommandHandler; handler != nullptr && processor.isStandaloneMainProcessor())
        handler (command);
}

PublicResourceCache& ProcessorCommands::publicResources()
{
    return processor.publicResources;
}

void ProcessorCommands::clearPublicModelDisplay()
{
    processor.catalogue.voiceCatalogue().publicDisplay.clear();
}

void ProcessorCommands::noteServiceConnection (bool reachable)
{
    processor.noteServiceConnection (reachable);
}

bool ProcessorCommands::connectionCheckPending() const
{
    return processor.serviceConnection.snapshot().probing;
}

void ProcessorCommands::checkServiceConnection()
{
    processor.checkInternetConnectionAndSetupBrowser ({}, {}, true);
}

std::int64_t ProcessorCommands::accountSession() const
{
    return processor.account.accountState().counters->sessionGeneration.load();
}

bool ProcessorCommands::accountRefreshRunning() const
{
    return processor.account.accountState().refreshInFlight;
}

CachedAccountProfile ProcessorCommands::accountProfile() const
{
    const auto& profile = processor.account.accountState().profile;
    return { profile.key, profile.data };
}

ClientEnvironment ProcessorCommands::environment() const
{
    return clientEnvironment (processor.wrapperType);
}
} // namespace teqo
