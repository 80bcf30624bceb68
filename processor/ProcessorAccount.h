#pragma once

#include "account/AccountHost.h"
#include "processor/SavedStateLinks.h"
#include "processor/auditions/VocalPreviewAccountLink.h"

#include <functional>

class AudioPluginAudioProcessor;

namespace teqo
{
// The processor's side of the account: its account records and the processor operations that
// sign-in, refresh and sign-out drive, and, once an account signs in, the account side of vocal
// previews. A member of the processor, living as long as it. Message thread.
class ProcessorAccount final : public AccountProcessor, public VocalPreviewAccountLink
{
public:
    explicit ProcessorAccount (AudioPluginAudioProcessor& owner);
    ~ProcessorAccount() override;

    ProcessorAccount (const ProcessorAccount&) = delete;
    ProcessorAccount& operator= (const ProcessorAccount&) = delete;

    // AccountProcessor
    Reference reference() override;
    AccountState& accountState() override { return state; }
    juce::String accountName() const override;
    juce::String accountToken() const override;
    juce::String backgroundToken() const override;
    void setAccountAccess (const juce::String& accountName, const juce::String& accessToken) override;
    void setAccessToken (const juce::String& accessToken) override;
    void noteServiceConnection (bool reachable) override;
    bool serviceAvailable() const override;
    bool isProcessing() const override;
    juce::String statusMessage() const override;
    void setStatusMessage (const juce::String& message) override;
    void setRecordingLimitSeconds (int seconds) override;
    void refreshRecordingLimit() override;
    void refreshVocalPreviewPolicy() override;
    void attachVocalPreviewAccount() override;
    void resetJobHistory (const EditorAccount& account, const juce::String& key) override;
    void stopStandaloneClip() override;
    void abandonMicrophoneRequest() override;
    void finishStandaloneCapture() override;
    void storeAudioRecoverySetting (const juce::var& setting, const juce::String& accessToken) override;
    void recoverMissingProcessedFile() override;
    void stopProcessedFileRecovery() override;
    AccountEditor* activeAccountEditor() override;
    bool runsAsAppExtension() const override;
    juce::String hostDescription() const override;

    WorkspaceCloneReferences& cloneReferences() override;
    PluginWorkspaceState& workspaceState() override;
    void setVoiceRate (int creditsPerSecond) override;
    bool captureOrCloudJobRunning() const override;
    std::shared_ptr<WorkspacePortraitCache> portraitCache() override { return portraits; }
    CloneAudioDecoder cloneAudioDecoder() override;
    CloneRegisterAnalyser cloneRegisterAnalyser() override;
    void dropPersonalCatalogue() override;

    // VocalPreviewAccountLink (accountToken, backgroundToken and the policy refresh above): the
    // clone state's access and uploaded reference.
    bool cloneAccess() const override;
    juce::var uploadedCloneSettings (const juce::var& clone) const override;
    bool editorSignedInWithAccount() const override;

    // A worker processor shows its owner's portraits: keeps its own result's portrait, then
    // shares the owner's cache and puts the portrait into it.
    void sharePortraitsOf (ProcessorAccount& owner);

    // Finds the processor's open editor; tests replace it, the processor making no editor itself.
    std::function<AccountEditor*()> findOpenEditor;

private:
    // The saved state's view of the portrait cache.
    class PortraitLink final : public PortraitCacheLink
    {
    public:
        explicit PortraitLink (ProcessorAccount& ownerToUse) : owner (ownerToUse) {}
        juce::var savedResult (const juce::String& displayName) override;
        void restoreResult (const juce::var& saved, const juce::String& displayName) override;

    private:
        ProcessorAccount& owner;
    };

    AudioPluginAudioProcessor& processor;
    AccountState state;
    std::shared_ptr<WorkspacePortraitCache> portraits;
    PortraitLink portraitLink { *this };
};
} // namespace teqo
