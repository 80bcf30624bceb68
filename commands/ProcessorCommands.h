#pragma once

#include "commands/CommandProcessor.h"

class AudioPluginAudioProcessor;

namespace teqo
{
// The page commands' and the processing request's view of the real processor. The editor owns
// one for its processor and hands it out as both interfaces. Message thread.
//
// The account's clone and processing access are read from the processor's account caches, which
// the account's refreshes fill: before their first replies clone access is not granted and the
// processing access and recording policy are void, so a clone run is refused with the request's
// own text and the recording limit stays as it is.
class ProcessorCommands final : public CommandProcessor
{
public:
    explicit ProcessorCommands (AudioPluginAudioProcessor& realProcessor) noexcept : processor (realProcessor) {}

    // ProcessingGateProcessor
    bool activateAraEditorSession() override;
    juce::String accountToken() const override;
    bool serviceAvailable() const override;
    bool isProcessing() const override;
    bool isCapturing() const override;
    bool isStandaloneRecordStarting() const override;
    bool isCaptureArmed() const override;
    bool isRecordRequested() const override;
    bool isBoundToAra() const override;
    bool isSourceSyncing() const override;
    bool isStandaloneMainProcessor() const override;
    std::pair<int, int> sourceRange() const override;
    double clipPositionSampleRate() const override;
    double clipSourceStart() const override;
    juce::String voice() const override;
    bool sourceTuningReady() const override;
    SourceTuningSettings effectiveSourceTuning() const override;
    double transpose() const override;
    double timing() const override;
    bool hasProcessedResult() const override;
    bool resultCoversView() const override;
    bool resultRangeComplete() const override;
    juce::String processedRecordingFilePath() const override;
    CloneAccess cloneAccess() const override;
    juce::var processingAccess() const override;
    void refreshRecordingLimit() override;
    int recordingLimitSeconds() const override;
    void setCps (int creditsPerSecond) override;
    void rememberLocalClip() override;
    void stopStandaloneClip() override;
    PluginWorkspaceState& workspaceState() override;

    // CommandProcessor
    void requestClipFlush() override;
    void beginWorkspaceEdit (const juce::String& label) override;
    void endWorkspaceEdit() override;
    void workspaceWebEditGesture (bool begin) override;
    void requestWorkspaceUndo (bool redo) override;
    void setVoice (const juce::String& voice) override;
    bool cloneReferenceReady (const juce::var& clone) override;
    void setCloneMessage (const juce::String& message) override;
    int cloudJobPhase() const override;
    bool cancelAraPeerJob() override;
    bool inStandaloneProgram() const override;
    bool isMicrophoneRequestPending() const override;
    void cancelMicrophoneRequest() override;
    void finishStandaloneCapture() override;
    void finishDawCapture() override;
    void clearCaptureStartRequests() override;
    void runSessionCommand (const juce::var& command) override;
    PublicResourceCache& publicResources() override;
    void clearPublicModelDisplay() override;
    void noteServiceConnection (bool reachable) override;
    bool connectionCheckPending() const override;
    void checkServiceConnection() override;
    std::int64_t accountSession() const override;
    bool accountRefreshRunning() const override;
    CachedAccountProfile accountProfile() const override;
    ClientEnvironment environment() const override;

private:
    AudioPluginAudioProcessor& processor;
};
} // namespace teqo
