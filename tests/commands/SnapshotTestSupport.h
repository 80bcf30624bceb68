#pragma once

#include "commands/ProcessorCommands.h"
#include "commands/WorkspaceSnapshot.h"
#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestAccount.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace teqo::test
{
// A JSON value from text, for fixtures.
inline juce::var jsonValue (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// The editor of a real processor as the state object reads it, with the account features behind
// recording fakes that keep their caches as those features do: per account, reset only for
// another account, and requests that refuse themselves while the service is not reachable.
class FakeSnapshotEditor final : public WorkspaceSnapshotEditor,
                                 public SnapshotAccount,
                                 public SnapshotBilling,
                                 public SnapshotVoices,
                                 public SnapshotTimeline,
                                 public SnapshotControls
{
public:
    explicit FakeSnapshotEditor (AudioPluginAudioProcessor& processorToRead) : processor (processorToRead), commands (processorToRead) {}

    // Signs the editor and the processor in with the token; an empty token signs both out.
    void signIn (const juce::String& token, const juce::String& user = "user-1")
    {
        signInProcessor (processor, token);
        editorAccount = { token.isNotEmpty(), token, token.isNotEmpty() ? user : juce::String() };
    }

    // Marks the service reachable (true) or unreachable.
    void setOnline (bool online) { processor.serviceConnection.record (online); }

    int count (const juce::String& call) const
    {
        int found = 0;
        for (const auto& entry : calls)
            found += entry == call ? 1 : 0;
        return found;
    }

    juce::var snapshot() { return workspaceSnapshot (*this, microphone); }

    //==============================================================================
    AudioPluginAudioProcessor& snapshotProcessor() override { return processor; }
    CommandProcessor& commandProcessor() override { return commands; }
    EditorAccount account() const override { return editorAccount; }
    juce::String userName() const override { return editorUserName; }
    bool premium() const override { return editorPremium; }
    SnapshotAccount& accountCaches() override { return accountSource != nullptr ? *accountSource : *this; }
    SnapshotBilling& billing() override { return billingSource != nullptr ? *billingSource : *this; }
    SnapshotVoices& voices() override { return *this; }
    SnapshotTimeline& timeline() override { return *this; }
    SnapshotControls& nativeControls() override { return *this; }
    int editorWidth() const override { return 975; }
    int editorHeight() const override { return 905; }
    juce::String notice() const override { return editorNotice; }
    void setNotice (const juce::String& text) override { editorNotice = text; }
    std::int64_t importWarningRevision() const override { return warningRevision; }
    double importWarningExpiry() const override { return warningExpiry; }

    void clearAudioImportWarning() override
    {
        calls.add ("clear import warning");
        editorNotice.clear();
        warningExpiry = 0.0;
        ++warningRevision;
    }

    bool isForeground() const override { return foreground; }
    bool presentationRestorePending() const override { return restorePending; }
    void abandonCloneReferenceTransfer() override { calls.add ("abandon clone transfer"); }
    bool clipSetupOpen() const override { return setupOpen; }
    std::uint64_t clipAudioRevision() const override { return audioRevision; }
    void dropResultPortrait() override { ++portraitDrops; }
    bool clipViewVisible() const override { return viewVisible; }
    bool drawerVisible() const override { return drawerOpen; }
    bool audioImportHookInstalled() const override { return importHook; }
    SnapshotPreferences preferences() const override { return chosenPreferences; }

    //==============================================================================
    void resetAccountTransactions (const juce::String& account) override
    {
        if (account == transactionsAccount && transactionsState.source == "live")
            return;

        calls.add ("reset transactions");
        transactionsAccount = account;
        transactionsState = {};
        transactionsState.filter = "payments";
        transactionsState.source = "live";
    }

    void resetAccountProfile (const juce::String& account) override
    {
        if (account == profileAccount)
            return;

        calls.add ("reset profile");
        profileAccount = account;
        profileState = {};
    }

    void requestAccountProfile() override
    {
        calls.add ("request profile");
        profileState.requested = true;
    }

    Transactions transactions() const override { return transactionsState; }
    Profile profile() const override { return profileState; }
    RecoveryRequest audioRecoveryRequest() const override { return recoveryRequest; }
    Connections accountConnections() const override { return connections; }
    bool accountRefreshRunning() const override { return refreshRunning; }
    std::int64_t accountSession() const override { return session; }
    juce::var processingPolicy() const override { return policy; }
    std::int64_t creditBalance() const override { return balance; }

    //==============================================================================
    void resetDiroviZodaAccount (const juce::String& account) override
    {
        if (account == zodaAccount)
            return;

        calls.add ("reset dirovi zoda");
        zodaAccount = account;
        zoda = {};
    }

    void requestDiroviZoda() override
    {
        calls.add ("request dirovi zoda");

        if (processor.serviceConnection.available())
            zoda.lastRefreshMs = juce::Time::getMillisecondCounterHiRes();
    }

    DiroviZoda diroviZoda() const override { return zoda; }

    void resetMonthlySubscription (const juce::String& account) override
    {
        if (account == subscriptionAccount && subscription.state.getDynamicObject() != nullptr)
            return;

        calls.add ("reset subscription");
        subscriptionAccount = account;
        subscription = { jsonValue (R"({"loaded": false})"), false };
    }

    void requestMonthlySubscription() override
    {
        calls.add ("request subscription");

        if (processor.serviceConnection.available())
            subscription.requested = true;
    }

    Subscription monthlySubscription() const override { return subscription; }
    void refreshProcessingAccess (bool force) override { calls.add (force ? "refresh access forced" : "refresh access"); }
    Redemption redemption() const override { return redemptionState; }
    juce::var firstRewardAddition() const override { return rewardAddition; }
    CreditReceipt watchedCreditReceipt() const override { return receipt; }
    Checkout checkout() const override { return checkoutState; }

    //==============================================================================
    CloneAccess cloneAccess() const override { return clone; }

    void resetCloneAccess (const juce::String& account) override
    {
        calls.add ("reset clone access");
        clone = {};
        clone.account = account;
    }

    juce::var currentCloneReference (const juce::var&, const juce::String&) override { return currentReference; }

    bool cloneReferenceAvailable (const juce::var& record) override
    {
        return ! (bool) record["unavailable"] && juce::File (record["path"].toString()).existsAsFile();
    }

    void resetPrivateVoices (const juce::String& account) override
    {
        if (account == voicesAccount)
            return;

        calls.add ("reset private voices");
        voicesAccount = account;
        voicesState = {};
    }

    void requestPrivateVoices() override
    {
        calls.add ("request private voices");
        voicesState.requested = true;
    }

    PrivateVoices privateVoices() const override { return voicesState; }
    Catalog personalCatalog() const override { return catalog; }

    void refreshWorkspaceCatalog() override
    {
        calls.add ("refresh catalogue");
        catalog.account = snapshotAccount (const_cast<FakeSnapshotEditor&> (*this));
    }

    Favorites modelFavorites() const override { return favorites; }

    //==============================================================================
    Undo undoHistory() const override { return undo; }
    Export timelineExport() const override { return exportJob; }
    void pollStandaloneBacking() override { calls.add ("poll backing"); }
    juce::var standaloneBackingSnapshot() const override { return backing; }
    bool tuningFailed() const override { return failedTuning; }
    bool playbackPending() const override { return pendingPlayback; }

    //==============================================================================
    void showControlStates (const NativeControlStates& states) override { controls.push_back (states); }
    void syncRecordMode() override { calls.add ("sync record mode"); }
    void showHint (const juce::String& hint) override { hints.add (hint); }
    void updateWorkspaceTimelineLayout() override { calls.add ("timeline layout"); }
    void repaintClipView() override { calls.add ("repaint clip view"); }

    //==============================================================================
    // The microphone as the system answers for it.
    class Microphone final : public MicrophoneAccess
    {
    public:
        MicrophoneAuthorisation authorisation() override { return answer; }
        void requestAccess (std::function<void (bool)> completion) override { completion (answer == MicrophoneAuthorisation::authorised); }

        MicrophoneAuthorisation answer = MicrophoneAuthorisation::noPermissionSystem;
    };

    AudioPluginAudioProcessor& processor;
    ProcessorCommands commands;
    Microphone microphone;
    // The account's own records and requests in place of the recording fakes, when set.
    SnapshotAccount* accountSource = nullptr;
    SnapshotBilling* billingSource = nullptr;
    juce::StringArray calls;

    EditorAccount editorAccount;
    juce::String editorUserName { "singer" };
    bool editorPremium = false;
    juce::String editorNotice;
    std::int64_t warningRevision = 0;
    double warningExpiry = 0.0;
    bool foreground = true;
    bool restorePending = false;
    bool setupOpen = false;
    std::uint64_t audioRevision = 0;
    int portraitDrops = 0;
    bool viewVisible = true;
    bool drawerOpen = false;
    bool importHook = true;
    SnapshotPreferences chosenPreferences;

    juce::String transactionsAccount { "never-reset" };
    Transactions transactionsState;
    juce::String profileAccount { "never-reset" };
    Profile profileState;
    RecoveryRequest recoveryRequest;
    Connections connections;
    bool refreshRunning = false;
    std::int64_t session = 0;
    juce::var policy;
    std::int64_t balance = 0;

    juce::String zodaAccount { "never-reset" };
    DiroviZoda zoda;
    juce::String subscriptionAccount { "never-reset" };
    Subscription subscription;
    Redemption redemptionState;
    juce::var rewardAddition;
    CreditReceipt receipt;
    Checkout checkoutState;

    CloneAccess clone = [] { CloneAccess access; access.account = "never-reset"; return access; }();
    juce::var currentReference;
    juce::String voicesAccount { "never-reset" };
    PrivateVoices voicesState;
    Catalog catalog { {}, "never-loaded" };
    Favorites favorites;

    Undo undo;
    Export exportJob;
    juce::var backing { jsonValue (R"({"volume": 1.0, "loading": false})") };
    bool failedTuning = false;
    bool pendingPlayback = false;

    std::vector<NativeControlStates> controls;
    juce::StringArray hints;
};

// The kinds of processor the state object describes.
enum class SnapshotRole
{
    standaloneMain,
    standaloneWorker,
    plugIn,
    plugInWithAra
};

// A processor of that kind; a plug-in with ARA is bound to `document`.
inline std::unique_ptr<AudioPluginAudioProcessor> makeSnapshotProcessor (SnapshotRole role, AraDocumentController& document)
{
    const auto standalone = role == SnapshotRole::standaloneMain || role == SnapshotRole::standaloneWorker;
    auto processor = makeProcessor (standalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_VST3,
                                    role == SnapshotRole::standaloneWorker);

    if (role == SnapshotRole::plugInWithAra)
        processor->bindToARA (document);

    return processor;
}

// The JSON type of a value, with whole numbers apart from other numbers.
inline juce::String jsonType (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return "null";
    if (value.isBool())
        return "boolean";
    if (value.isInt() || value.isInt64())
        return "integer";
    if (value.isDouble())
        return "number";
    if (value.isString())
        return "string";
    if (value.isArray())
        return "array";
    return "object";
}
} // namespace teqo::test
