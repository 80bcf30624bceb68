#pragma once

#include "account/AccountState.h"
#include "account/EditorAccount.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace teqo
{
class AccountEditor;
class PluginWorkspaceState;
class WorkspaceCloneReferences;
class WorkspacePortraitCache;

// What sign-in, refresh and sign-out use of the processor: the account records it keeps for its
// whole life and the processor operations they drive. The processor's own adapter implements it
// (processor/ProcessorAccount.h). Message thread unless stated.
class AccountProcessor
{
public:
    virtual ~AccountProcessor() = default;

    // A reference that reads null once this processor has gone. Call it on the message thread.
    using Reference = std::function<AccountProcessor*()>;
    virtual Reference reference() = 0;

    virtual AccountState& accountState() = 0;

    // The processor's copies of the signed-in account: name and access token.
    virtual juce::String accountName() const = 0;
    virtual juce::String accountToken() const = 0;
    // The token background completions compare with; empty when signed out.
    virtual juce::String backgroundToken() const = 0;
    // Sets the account and every copy of its token (saved jobs and recoveries follow it).
    virtual void setAccountAccess (const juce::String& accountName, const juce::String& accessToken) = 0;
    // Sets the service token alone, as a session not yet confirmed needs it.
    virtual void setAccessToken (const juce::String& accessToken) = 0;

    virtual void noteServiceConnection (bool reachable) = 0;
    virtual bool serviceAvailable() const = 0;
    // True while a cloud job is being started or runs.
    virtual bool isProcessing() const = 0;

    virtual juce::String statusMessage() const = 0;
    virtual void setStatusMessage (const juce::String& message) = 0;

    virtual void setRecordingLimitSeconds (int seconds) = 0;
    // Recomputes the recording limit from the stored policy for the current selection.
    virtual void refreshRecordingLimit() = 0;

    virtual void refreshVocalPreviewPolicy() = 0;
    // Gives the vocal previews this account (the processor's tokens, the editor's sign-in test).
    virtual void attachVocalPreviewAccount() = 0;

    // Empties the history status and downloads of another account than `key`.
    virtual void resetJobHistory (const EditorAccount& account, const juce::String& key) = 0;
    virtual void stopStandaloneClip() = 0;
    // A take waiting for microphone permission will not start.
    virtual void abandonMicrophoneRequest() = 0;
    virtual void finishStandaloneCapture() = 0;

    // The account's cloud audio recovery setting for the token, which resumes and recoveries read.
    virtual void storeAudioRecoverySetting (const juce::var& setting, const juce::String& accessToken) = 0;
    // Starts fetching the processed file again when a recovery record is held and the file is missing.
    virtual void recoverMissingProcessedFile() = 0;
    // Makes a running recovery obsolete and asks it to stop.
    virtual void stopProcessedFileRecovery() = 0;

    // The processor's open editor when it takes part in the account, else null.
    virtual AccountEditor* activeAccountEditor() = 0;

    // True when the processor runs inside an Audio Unit version 3 app extension, which sells
    // nothing itself.
    virtual bool runsAsAppExtension() const = 0;
    // The host program and wrapper as the payment link request names them.
    virtual juce::String hostDescription() const = 0;

    // The voices: the clone state and its reference store, the workspace state whose clip and
    // recipe they follow, the voice rate a clone price sets, whether a take is being captured or
    // a cloud job starts or runs, and the shared portrait cache.
    virtual WorkspaceCloneReferences& cloneReferences() = 0;
    virtual PluginWorkspaceState& workspaceState() = 0;
    virtual void setVoiceRate (int creditsPerSecond) = 0;
    virtual bool captureOrCloudJobRunning() const = 0;
    virtual std::shared_ptr<WorkspacePortraitCache> portraitCache() = 0;

    // Decodes an audio file to mono 44100 Hz, refusing one longer than maxSeconds; the source's
    // length goes to `seconds`. A failed result carries the user's message. Any thread.
    using CloneAudioDecoder = std::function<juce::Result (const juce::File& file, double maxSeconds,
                                                          juce::AudioBuffer<float>& audio, double& seconds)>;
    // The vocal register profile of decoded audio, as the clone settings carry it. Any thread.
    using CloneRegisterAnalyser = std::function<juce::var (const juce::AudioBuffer<float>& audio, double sampleRate)>;
    virtual CloneAudioDecoder cloneAudioDecoder() = 0;
    virtual CloneRegisterAnalyser cloneRegisterAnalyser() = 0;

    // A private voice changed: the personal model display and the kept personal catalogue are
    // dropped so that both load again.
    virtual void dropPersonalCatalogue() = 0;
};

// Billing, credits and service access as the account needs them; the editor offers them. Message
// thread.
class AccountBilling
{
public:
    virtual ~AccountBilling() = default;

    virtual void refreshCloneAccess() = 0;
    virtual void refreshProcessingAccess (bool force) = 0;
    virtual void requestDiroviZoda (const juce::String& rewardId, bool force, bool enroll) = 0;
    virtual void requestMonthlySubscription() = 0;
    virtual void requestCreditReceipts (bool balanceIncreased) = 0;
    // Whether receipts were accepted for the account, and whether the last request failed.
    virtual bool creditReceiptsLoaded() const = 0;
    virtual bool creditReceiptsRequestFailed() const = 0;
    // The page's subscription object for a reply (void: none) at the given time.
    virtual juce::var monthlySubscriptionPublic (const juce::var& reply, juce::Time now) = 0;
    // Hides the payment page and forgets a pending checkout.
    virtual void closeWorkspacePaylink() = 0;
};

// The voice catalogue as the account needs it; the editor offers it. Message thread.
class AccountCatalogue
{
public:
    virtual ~AccountCatalogue() = default;

    // Forgets the model display's account, entries, waiting requests and favourites.
    virtual void clearModelDisplay() = 0;
    // Binds the catalogue to the current account and refreshes the personal models.
    virtual void refreshWorkspaceCatalog() = 0;
};

// The editor's account fields that sign-in, refresh and sign-out write.
struct EditorSession
{
    EditorAccount account;  // signed-in flag, access token, user id
    juce::String userName;
    bool premium = false;
    // The page said the account changed while a refresh ran; one more refresh follows it.
    bool accountRefreshQueued = false;
};

// What sign-in, refresh and sign-out use of the editor. The editor implements it (a component,
// whose alive flag results check before they touch it). Message thread.
class AccountEditor : public WorkspacePagePublisher
{
public:
    virtual AccountProcessor& accountProcessor() = 0;
    virtual AccountBilling& accountBilling() = 0;
    virtual AccountCatalogue& accountCatalogue() = 0;

    // The editor's alive flag, cleared first thing in its destructor. Any thread.
    virtual std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const = 0;

    virtual EditorSession& editorSession() = 0;

    // The sign-in page: whether one is shown, showing it the processor's sign-in state again,
    // removing it, and building a fresh one over the whole editor.
    virtual bool showsSignInPage() const = 0;
    virtual void refreshSignInPage() = 0;
    virtual void removeSignInPage() = 0;
    virtual void showLoginUi() = 0;

    // Builds the signed-in interface; it starts the first account refresh and the periodic timer.
    virtual void loadLoggedInUi() = 0;
    // Decides which of the sign-in page, workspace page, connection card and drawer show.
    virtual void updateWorkspaceAccess() = 0;
    // Marks the sign-in as fresh and shows the connection card while the workspace opens.
    virtual void presentFreshSignIn() = 0;
    // Drops linked providers held for another token or user id.
    virtual void keepAccountConnectionsOf (const juce::String& accessToken, const juce::String& userId) = 0;
    // Drops the linked providers and the last connected provider.
    virtual void closeAccountConnections() = 0;
    virtual void clearLiveTicketRequest() = 0;
    virtual void stopAccountTimer() = 0;
    // The older panels' credits link.
    virtual void setCreditsText (const juce::String& text) = 0;
    // Closes the older voice-library web view when it is visible.
    virtual void closeWebVoiceBrowserIfVisible() = 0;
};
} // namespace teqo
