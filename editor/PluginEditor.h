#pragma once

#include "account/AccountForms.h"
#include "account/AccountHost.h"
#include "account/CatalogueHost.h"
#include "account/EditorCallbackPointer.h"
#include "account/LegacyPaymentLink.h"
#include "account/WorkspaceBilling.h"
#include "commands/AccountCommands.h"
#include "commands/AccountConnectionCommand.h"
#include "commands/AccountSnapshotSources.h"
#include "commands/BillingCommands.h"
#include "commands/DrawerCommands.h"
#include "commands/JobResultTransfer.h"
#include "commands/PortraitCommands.h"
#include "commands/ProcessorCommands.h"
#include "commands/ServiceLinkCommands.h"
#include "commands/VocalPreviewRequest.h"
#include "commands/JobCommands.h"
#include "commands/LayoutCommands.h"
#include "commands/StandaloneCommands.h"
#include "commands/VocalPreviewCommands.h"
#include "commands/WorkspaceCommandEditor.h"
#include "commands/transfer/CloneReferenceTransfer.h"
#include "commands/transfer/WorkspaceAudioImport.h"
#include "commands/WorkspaceSnapshotEditor.h"
#include "editor/AccountPageCallbacks.h"
#include "editor/AudioVisualizerComponent.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorSeams.h"
#include "editor/ExportActions.h"
#include "editor/SignInFlow.h"
#include "editor/StandaloneAudioFileImport.h"
#include "editor/StandaloneMonitoringRequests.h"
#include "editor/StandaloneTakeStart.h"
#include "editor/StripTransition.h"
#include "editor/TimelineExportWiring.h"
#include "editor/WorkspaceAccess.h"
#include "editor/WorkspaceConnectionOverlay.h"
#include "processor/EditorLinks.h"
#include "processor/PluginProcessor.h"
#include "processor/ara/AraClipSynchronizer.h"
#include "theme/CustomPluginLookAndFeel.h"
#include "theme/WorkspaceLookAndFeel.h"
#include "theme/WorkspacePrompt.h"
#include "web/LoginComponent.h"
#include "web/PluginWorkspaceComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

class LibraryWebComponent;
class LoginWebComponent;

namespace teqo
{
class WorkspaceHostPage;
class WorkspacePageCatalogue;
}

// The one editor of a processor: the content of the standalone program's main window and the
// plug-in's window in the host. It hosts the workspace page, lays out the native strip under it
// (record controls, clip view, hint), keeps the window sizes and preferences, runs a slow
// housekeeping timer while signed in and answers its own keys. Between two editors of one
// processor the page may stay loaded, parked in the processor.
//
// It is the integrator of the features around it: it implements their narrow editor interfaces
// and forwards its own operations to them, or to the seams of features not joined yet.
// Everything runs on the message thread; background replies reach it only through CallbackPointer.
//
// Split by concern: construction and teardown (PluginEditor.cpp), the interfaces it implements
// (PluginEditorInterfaces.cpp), hook wiring (PluginEditorHooks.cpp), layout and strip
// (PluginEditorLayout.cpp), timer and keys (PluginEditorTimer.cpp), preferences and sizes
// (PluginEditorPreferences.cpp).
class AudioPluginAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                              public juce::Button::Listener,
                                              public juce::Timer,
                                              public teqo::WorkspaceCommandEditor,
                                              public teqo::ProcessingGateEditor,
                                              public teqo::ClipReopenHost,
                                              public teqo::JobResultEditor,
                                              public teqo::VocalPreviewEditor,
                                              public teqo::AccountConnectionEditor,
                                              public teqo::TakeViewLink,
                                              public teqo::ProcessButtonLink,
                                              public teqo::JobPanelLink,
                                              public teqo::AccountRefreshLink,
                                              public teqo::TransportEditorLink,
                                              public teqo::EditorNoticeLink,
                                              public teqo::AccountEditor,
                                              public teqo::SignInFlowEditor,
                                              public teqo::WorkspaceAccessEditor,
                                              public teqo::AccountPagesEditor,
                                              public teqo::AccountFormEditor,
                                              public teqo::BillingEditor,
                                              public teqo::OlderPanels,
                                              public teqo::AccountCommandEditor,
                                              public teqo::BillingCommandEditor,
                                              public teqo::ServiceLinkEditor,
                                              public teqo::ResultPortraitEditor,
                                              public teqo::CatalogueEditor,
                                              public teqo::AraSynchronizerEditor
{
public:
    // A weak reference to the editor with its alive flag, for replies that may come after it.
    using CallbackPointer = teqo::EditorCallbackPointer<AudioPluginAudioProcessorEditor>;

    // Builds every view, decides whether the user is signed in, takes back the page host the
    // previous editor parked (or makes a new one), applies the preferences and the previous
    // editor's presentation and installs the hooks. Never fails. Message thread.
    explicit AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor,
                                              teqo::EditorSeams seams = teqo::EditorSeams::standard());

    // Stops whatever could call back, leaves the presentation (and, when it may, the page host)
    // for the next editor and detaches from the processor. Message thread.
    ~AudioPluginAudioProcessorEditor() override;

    //==============================================================================
    // Framework callbacks.
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (juce::Button*) override;
    // Every 5000 ms while the signed-in interface is loaded.
    void timerCallback() override;

    static constexpr int timerMilliseconds = 5000;
    static constexpr double accountRefreshMilliseconds = 30000.0;

    //==============================================================================
    // Account and session (message thread).

    // The editor's shared alive flag, copied into every CallbackPointer.
    std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const override { return alive.shared(); }
    CallbackPointer selfPointer() { return CallbackPointer (this); }

    // Signed in, with a token that is not empty and equals the processor's.
    bool signedInWithProcessorAccount() const;

    // Shows the sign-in page; recomputes the access state; builds the signed-in interface; the
    // account refresh. Each goes to the feature that owns it.
    void showLoginUi() override;
    void updateWorkspaceAccess() override;
    void loadLoggedInUi() override;
    void doUpdateAccountInfo (bool timed, bool pageDriven);

    // The state object (the drawer's, built signed out too), the page's (void unless signed in
    // with the processor's account) and the page's clip audio paths.
    juce::var workspaceSnapshot();
    juce::var workspacePageState();
    juce::String workspaceAudioPath (bool processed);

    // The standalone monitor toggle, route reaction and record request, and the export button
    // and exports (each does nothing where its tool does not apply).
    void requestStandaloneMonitoring (bool on, bool confirmed) { monitoringRequests.requestStandaloneMonitoring (on, confirmed); }
    void standaloneMonitoringRouteChanged() { monitoringRequests.standaloneMonitoringRouteChanged(); }
    void requestStandaloneRecording (bool atCue) override { monitoringRequests.requestStandaloneRecording (atCue); }
    // After a clip worker's job: the account and its recovery setting are read again.
    void refreshAccountAfterJob() override
    {
        doUpdateAccountInfo (false, true);
        requestAudioRecovery (false, {});
    }
    void showExportMenu() { exports.showExportMenu(); }
    void exportWorkspaceResult() { exports.exportWorkspaceResult(); }
    void exportWorkspaceOriginal() { exports.exportWorkspaceOriginal(); }
    // The drawer's audio settings view: none outside the standalone program.
    std::unique_ptr<teqo::DrawerAudioSettings> createAudioSettings();

    // The page command entry: every command of the page, the drawer and the connection card.
    void handleWorkspaceCommand (const juce::var& command);

    //==============================================================================
    // Warm resume.

    // The text that tells whether the workspace situation changed while the page was parked.
    juce::String workspaceWarmResumeKey();

    //==============================================================================
    // Preferences and sizes (PluginEditorPreferences.cpp).
    juce::var readPreferences() const;
    void setPreference (const juce::String& name, const juce::var& value);
    // Applies the size option (1 to 4), stores it in the preferences and lays the editor out.
    void onSizeSelected (int id);
    void updateConstrainer();
    bool isStandaloneMainInstance() const;

    //==============================================================================
    // Layout and the native strip (PluginEditorLayout.cpp).
    int nativeTimelineHeight() const;
    // Decides whether the strip shows, fades its disappearance, sets what is visible.
    void updateWorkspaceTimelineLayout() override;
    // Records whether the page's clip setup panel is open and, with `select`, marks the clip.
    void fitWorkspaceClipSetup (bool open, bool select) override;
    // One frame of the strip's disappearance, at the clock's time.
    void stepStripTransition();
    // The page says its new layout is ready: the snapshot stops holding.
    void endStripTransitionHold (bool quick);
    // The area left for the page above the shown strip.
    juce::Rectangle<int> workspaceArea() const;

    //==============================================================================
    // Timer, keys and shortcuts (PluginEditorTimer.cpp).
    bool standaloneTransportShortcutsAvailable() const override;
    bool webViewHasFocus() const override;
    // Drops the too-long-file notice from the editor and the processor.
    void clearAudioImportWarning();
    // Asks the user, then makes the program's own web views forget their cookies.
    void confirmClearingCookies();
    // Replaces the page host with a new one (its web process starts without cookies).
    void renewWorkspaceHost();

    //==============================================================================
    // teqo::WorkspaceCommandEditor
    teqo::ProcessingGateEditor& processingGate() override { return *this; }
    teqo::CommandProcessor& commandProcessor() override { return processorCommands; }
    teqo::ClipReopenHost& clipReopenHost() override { return *this; }
    teqo::VocalPreviewEditor& vocalPreviewEditor() override { return *this; }
    teqo::JobResultEditor& jobResultEditor() override { return *this; }
    teqo::WorkspacePagePublisher& pagePublisher() override { return static_cast<teqo::AccountConnectionEditor&> (*this); }
    teqo::EditorAccount account() const override;
    teqo::WorkspacePageHost* workspaceHost() override { return pageHost.get(); }
    teqo::WorkspaceCommandPage* commandPage() override;
    std::function<teqo::WorkspaceCommandEditor*()> callbackPointer() override;
    teqo::AccountCommandEditor& accountCommands() override { return *this; }
    teqo::BillingCommandEditor& billingCommands() override { return *this; }
    teqo::ServiceLinkEditor& serviceLinks() override { return *this; }
    teqo::ResultPortraitEditor& resultPortraits() override { return *this; }
    teqo::CatalogueEditor& catalogueEditor() override { return *this; }
    teqo::DrawerCommandEditor* drawerCommands() override { return &drawerAccess; }
    teqo::LayoutCommandEditor& layoutCommands() override { return layoutSide; }
    teqo::JobCommandEditor& jobCommands() override { return jobSide; }
    teqo::VocalPreviewCommandEditor& vocalPreviewCommands() override { return previewSide; }
    teqo::StandaloneCommandEditor& standaloneCommands() override { return standaloneCommandSide; }

    // teqo::CatalogueEditor (signedIn and signedInToken are shared with the processing gate)
    Reference reference() override;
    teqo::CatalogueProcessor& catalogueProcessor() override { return audioProcessor.catalogue; }
    teqo::PersonalCatalogue& personalCatalogue() override { return personalCatalog; }
    teqo::CataloguePage* cataloguePage() override;
    void setTransposeControl (double semitones) override;
    void setTimingControl (double timing) override;
    void showVoice (const juce::String& voice) override;
    void removeSelectedTimelineClip (const juce::String& clipId) override;
    void beginStandaloneRecording() override;
    void openWorkspaceJobClip (const juce::String& clipId, const juce::String& jobId) override;
    void loadStandaloneAudioFile (const juce::File& file) override;
    void advanceClipAudioRevision() override { ++clipAudioRevision; }
    void markClipViewDirty() override { visualiser.markDirty(); }
    void setNotArmedUiState() override;
    teqo::CloneReferenceTransfer& cloneReferenceTransfer() override { return *referenceTransfer; }
    teqo::WorkspaceAudioImport& audioImport() override { return *audioImporter; }
    void locateCloneReference() override;

    // Imports a file as a new take after its checks; `deleteAfter` marks a copy of ours, deleted
    // unless a take keeps it. `name` is the page's name of a dropped file (empty from the clip
    // view). Publishes.
    void requestWorkspaceAudioFile (const juce::File& file, bool deleteAfter, const juce::String& name);

    // teqo::ProcessingGateEditor
    teqo::ProcessingGateProcessor& gateProcessor() override { return processorCommands; }
    bool signedIn() const override { return session.account.signedIn; }
    juce::String signedInToken() const override { return session.account.accessToken; }
    void setStatusText (const juce::String& text) override { notice = text; }
    void publish (bool force) override;
    bool ensureCloneReference (const juce::var& clone, std::function<void (teqo::ProcessingGateEditor&)> continuation) override;
    void fireProcessAction() override;

    // teqo::ClipReopenHost and teqo::JobResultEditor
    void setNotice (const juce::String& text) override { notice = text; }
    void stopStandaloneClip() override;
    void setStandaloneClipBlend (float blend) override;
    void setTransposeAndTiming (double transpose, double timing) override;
    void activateProcessedFileRecovery (const juce::var& recovery, const juce::String& jobId, bool resultLoaded) override;
    void clipReloaded() override;
    void openClipSetup (const juce::String& jobId, bool reset) override;

    // AraSynchronizerEditor (AraEditorSynchroniser.cpp): what the processor's clip synchroniser
    // asks of the open editor.
    bool hasWorkspaceHost() override;
    bool workspacePageShowing() override;
    void publishWorkspace (bool force) override;
    void openClipSetup (bool fitNow) override;
    void refreshAccount() override;
    AudioPluginAudioProcessor& resultProcessor() override { return audioProcessor; }
    teqo::EditorAccount resultAccount() const override { return account(); }
    void refreshAfterExport() override;
    juce::Component* presentedWorkspacePage() override;

    // teqo::VocalPreviewEditor
    AudioPluginAudioProcessor& previewProcessor() override { return audioProcessor; }
    juce::String signedInUserName() const override { return session.userName; }
    bool ensureCloneReference (const juce::var& clone, std::function<void (teqo::VocalPreviewEditor&)> continuation) override;

    // teqo::AccountConnectionEditor and teqo::WorkspacePagePublisher
    void publishWorkspacePage() override { publish (true); }
    teqo::EditorAccount connectionAccount() const override { return account(); }
    juce::String connectionAccountName() const override { return session.userName; }
    juce::String processorAccessToken() const override { return audioProcessor.accountToken; }
    bool serviceOnline() const override { return audioProcessor.serviceOnline.load(); }
    std::unique_ptr<teqo::AccountConnections>& accountConnections() override { return linkedProviders; }
    juce::String& lastConnectedProvider() override { return connectedProvider; }
    void rereadAccountProfile() override;
    std::function<teqo::AccountConnectionEditor*()> connectionCallbackPointer() override;

    // teqo::TakeViewLink
    void takeBegan() override;
    void takeFinished (bool hostTake) override;
    void refreshVisualiser() override { visualiser.markDirty(); }
    void clipAudioChanged() override;

    // teqo::ProcessButtonLink
    bool isProcessButtonEnabled() const override { return controls->isProcessButtonEnabled(); }
    void enableProcessButton() override { controls->enableProcessButton(); }
    void disableProcessButton() override { controls->disableProcessButton(); }

    // teqo::JobPanelLink
    void showJobProcessButton (const juce::String& caption, bool enabled) override { controls->showJobProcessButton (caption, enabled); }
    void jobPanelBusy() override { controls->jobPanelBusy(); }
    void jobPanelIdle (bool resultPlaced) override { controls->jobPanelIdle (resultPlaced); }

    // teqo::EditorNoticeLink
    juce::String editorNotice() const override { return notice; }
    void setEditorNotice (const juce::String& text) override { notice = text; }

    //==============================================================================
    // The account (PluginEditorAccount.cpp).

    // teqo::AccountEditor
    teqo::AccountProcessor& accountProcessor() override { return audioProcessor.account; }
    teqo::AccountBilling& accountBilling() override { return *billing; }
    teqo::AccountCatalogue& accountCatalogue() override { return catalogue; }
    teqo::EditorSession& editorSession() override { return session; }
    bool showsSignInPage() const override { return loginPage != nullptr; }
    void refreshSignInPage() override;
    void removeSignInPage() override;
    void presentFreshSignIn() override;
    void keepAccountConnectionsOf (const juce::String& token, const juce::String& user) override;
    void closeAccountConnections() override;
    void clearLiveTicketRequest() override;
    void stopAccountTimer() override { stopTimer(); }
    void setCreditsText (const juce::String& text) override { creditsText = text; }
    void closeWebVoiceBrowserIfVisible() override;

    // teqo::SignInFlowEditor
    juce::Component& editorComponent() override { return *this; }
    bool signedInFlag() override { return session.account.signedIn; }
    bool signedInWithProcessorSession() override { return signedInWithProcessorAccount(); }
    teqo::SignInState& signInState() override { return audioProcessor.account.accountState().signIn; }
    bool reduceMotion() override;
    WorkspaceConnectionOverlay& connectionCard() override { return card; }
    juce::Component* waveformView() override { return &visualiser; }
    std::unique_ptr<LoginComponent>& signInPage() override { return loginPage; }
    juce::Component* accountWebPage (teqo::AccountWebPage) override;
    void reloadAccountWebPage (teqo::AccountWebPage) override;
    bool& accountWebPageReloaded (teqo::AccountWebPage page) override;
    void checkInternetConnectionAndSetupBrowser (std::function<void()> online, std::function<void (const juce::String&)> offline,
                                                 bool) override;
    void requestWorkspaceLogin (const juce::String& userName, const juce::String& password, teqo::LoginPageHost::PasswordSuccess onSuccess,
                                teqo::LoginPageHost::PasswordFailure onFailure) override;
    void acceptWorkspaceLogin (const juce::String& userName, const juce::String& token, const juce::String& user) override;
    void resetAccountProfile (const juce::String& token) override;
    void setAccountProfileData (const juce::var& profile) override;
    void submitWorkspaceAccountForm (const juce::var& form) override;

    // teqo::AccountFormEditor
    teqo::SignInProcessor& signInProcessor() override { return audioProcessor.signIn; }

    // teqo::WorkspaceAccessEditor
    teqo::WorkspaceRevealFlags& revealFlags() override { return reveal; }
    teqo::AccessProcessorState accessProcessorState() override;
    juce::String statusMessage() override { return audioProcessor.statusMessage; }
    teqo::WorkspacePageAccess* workspacePage() override { return pageAccess.get(); }
    teqo::DrawerAccess* drawer() override { return &drawerAccess; }
    bool hasSignInPage() override { return loginPage != nullptr; }
    bool signInPagePresented() override;
    void showSignInPageInFront() override;
    bool paymentPageVisible() override { return paymentVisible(); }
    juce::String paymentPagePlan() override { return billing->checkoutProduct(); }
    void closeWorkspacePaylink() override { billing->closeWorkspacePaylink(); }
    void openWorkspacePaylink (const juce::String& key, bool startTrial, bool background) override;
    juce::var savedWorkspacePresentation() override { return audioProcessor.parkedWorkspace.presentation; }
    void setSavedWorkspacePresentation (const juce::var& presentation) override;
    void loadPublicCatalog() override;
    void hideStatusLabel() override {}

    // teqo::AccountPagesEditor
    void setVoiceLabelText (const juce::String& text) override { controls->showVoice (text); }
    void setSelectedVoice (const juce::String& voice) override { audioProcessor.voice = voice; }
    void setCreditsPerSecond (int creditsPerSecond) override { audioProcessor.cps = creditsPerSecond; }
    void clearModelReference() override { audioProcessor.workspace.setModelReference ({}); }
    teqo::ProcessReadiness processReadiness() override;
    bool isProcessing() override { return audioProcessor.processing.load(); }
    bool processButtonEnabled() override { return controls->isProcessButtonEnabled(); }
    void setProcessButtonEnabled (bool enabled) override;
    bool runsAsAuv3() override { return false; }
    bool openInBrowser (const juce::URL& url) override { return workspaceOpenUrl (url); }
    void closeWebVoiceBrowser() override;
    bool& payLinkPending() override { return payLinkWaiting; }
    void showLibraryView() override;
    void enablePayLinkButton() override { creditsEnabled = true; }
    void hideAccountWebPages() override;
    void showSignInPageIfAny() override;

    // teqo::BillingEditor
    teqo::AccountEditor& accountEditor() override { return *this; }
    bool hasWorkspacePage() const override { return pageHost != nullptr; }
    void setWorkspacePageVisible (bool visible) override;
    void showWorkspaceUtility (const juce::String& name) override;
    bool workspacePagePresented() const override { return pageHost != nullptr && pageHost->presented; }
    juce::String workspaceDocumentId() const override { return pageHost != nullptr ? pageHost->documentId : juce::String(); }
    void publishAccountLive (const juce::String& requestId, const juce::String& documentId, const juce::String& ticket) override;
    void closeDrawer() override { overlays.drawer->setOpen (false, true); }
    void giveSurfaceToConnectionCard() override;
    void bringSignInPageToFront() override { showSignInPageInFront(); }
    void layoutEditor() override { resized(); }
    std::unique_ptr<teqo::PaymentPage> createPaymentPage (teqo::PaymentPageHandlers handlers) override;
    void addPaymentView (juce::Component& view) override { addChildComponent (view); }
    void stylePaymentHeader (juce::Button& back, juce::Label& title) override;

    // teqo::OlderPanels
    void setCreditsButtonEnabled (bool enabled) override { creditsEnabled = enabled; }
    void setJobLockedControlEnabled (bool enabled) override { jobLockedEnabled = enabled; }
    void recomputeProcessButton() override;
    void setVoiceLibraryButtonEnabled (bool enabled) override { voiceLibraryEnabled = enabled; }
    juce::String voiceLibraryButtonText() const override { return voiceLibraryText; }
    void setVoiceLibraryButtonText (const juce::String& text) override { voiceLibraryText = text; }
    void showStatusLine (const juce::String& text) override;
    void hideMainArea() override {}
    void loadOlderWebPage (const juce::String& url) override;
    void showOlderWebPage() override { showLibraryView(); }
    void checkConnection (std::function<void()> onConnected, std::function<void()> onFailed) override;
    bool serviceReachable() const override { return audioProcessor.serviceOnline.load(); }

    //==============================================================================
    // The page's service commands (PluginEditorCommands.cpp).

    // teqo::AccountCommandEditor
    void refreshAccountInfo() override;
    void noteAccountChanged() override;
    void showSignInPage() override;
    void signOut() override;
    void requestAccountProfile (bool save, const juce::var& command) override;
    void requestAudioRecovery (bool set, const juce::var& command) override;
    void accountConnectionCommand (const juce::String& action, const juce::var& command) override;
    void requestAccountLiveTicket (const juce::var& command) override;

    // teqo::BillingCommandEditor
    void acknowledgeCreditFeedback (const juce::String& id) override;
    bool subscriptionPageShowing() const override;
    int billingTopInset() const override { return billingInset; }
    void setBillingTopInset (int pixels) override;
    void layOutAgain() override { resized(); }
    bool workspaceIsForeground() override { return billing->workspaceIsForeground(); }
    void updateWorkspaceCheckoutFocus (bool focused) override { billing->updateWorkspaceCheckoutFocus (focused); }
    void watchCreditReceipts (bool enabled) override { billing->watchCreditReceipts (enabled); }
    void requestAccountTransactions (const juce::String& filter, const juce::String& cursor, bool refresh) override;
    void redeemWorkspaceCode (const juce::String& code) override { billing->redeemWorkspaceCode (code); }
    void requestDiroviZoda (const juce::String& rewardId, bool force, bool enrol) override;
    void requestPrivateVoices (bool change, const juce::var& command) override;

    // teqo::ServiceLinkEditor
    juce::String microphoneSettingsUrl() const override;
    bool workspaceOpenUrl (const juce::URL& url) override { return billing->workspaceOpenUrl (url); }
    void openWorkspaceUrl (const juce::String& url) override { billing->openWorkspaceUrl (url); }
    juce::String userName() const override { return session.userName; }

    // teqo::ResultPortraitEditor
    juce::String shownResultName() const override { return visualiser.getResultVoice(); }
    void showResultVoice (const juce::String& name, const juce::Image& image) override;
    juce::String& lastResultPortraitUrl() override { return resultPortraitUrl; }
    juce::Image cachedPortrait (const juce::String& url) override;
    juce::Image portraitForVoice (const juce::String& name) override;
    void requestPortrait (const juce::String& name, const juce::String& url, const juce::StringArray& roots,
                          std::function<void (const juce::Image&)> onImage) override;
    juce::Image featureResultArtwork (const juce::String& name) override;

    //==============================================================================
    // The members, in the order they are built; the destructor releases them in reverse.
    // Other features of the editor read and write them on the message thread.

    // 1. True from construction until the destructor's first step.
    teqo::EditorAliveFlag alive;
    // 2. The processor, and the seams to the features around the editor.
    AudioPluginAudioProcessor& audioProcessor;
    teqo::EditorSeams seams;
    // 3. The four window sizes.
    const std::vector<teqo::editorPreferences::SizeOption> sizeOptions { teqo::editorPreferences::sizeOptions.begin(),
                                                                         teqo::editorPreferences::sizeOptions.end() };
    // 4. The older look-and-feel, the editor's own while it lives.
    teqo::CustomPluginLookAndFeel olderLookAndFeel;
    // 5. Linked sign-in providers and the provider connected last.
    std::unique_ptr<teqo::AccountConnections> linkedProviders;
    juce::String connectedProvider;
    // 6. A sign-in that is still being completed (the page's reveal flags are the access
    // state's, below).
    bool signInCompleting = false;
    // 7. The display-refresh callback of the strip's disappearance, and its timing.
    std::unique_ptr<juce::VBlankAttachment> frameCallback;
    teqo::StripTransition stripTransition;
    // 8. The standalone monitoring-route watcher.
    std::unique_ptr<teqo::EditorRouteWatcher> routeWatcher;
    // 9. The monitoring prompt and the maintenance question (the overdub warning is the take
    // start's, below).
    std::unique_ptr<teqo::workspacePrompts::Prompt> monitoringPrompt;
    std::unique_ptr<teqo::workspacePrompts::Prompt> maintenancePrompt;
    // 10. The file choosers: the job exports' and the clone reference's.
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::FileChooser> referenceChooser;
    // 11., 12. The page's clone reference transfer and audio import are the transfer members
    // below (transferSide).
    // The page commands' and the processing request's processor; the job result export and drag.
    teqo::ProcessorCommands processorCommands;
    teqo::JobResultTransfer jobResults;
    // 13. The workspace page host.
    std::unique_ptr<PluginWorkspaceComponent> pageHost;
    // 14. to 17. The connection card, tour highlight, strip snapshot and drawer.
    teqo::EditorOverlaySet overlays;
    // 18. The workspace look-and-feel, for the overlays and controls that ask for it.
    teqo::workspaceTheme::LookAndFeel themeLookAndFeel;
    // 19. The one-line hint under the record controls.
    juce::Label hintLabel;
    // 20. Presentation state: the editor notice ("billingNotice") and the clip panel.
    juce::String notice;
    bool clipPanelOpen = false;
    std::uint64_t noticeCounter = 0;
    // When the import warning disappears (high-resolution milliseconds; 0 none).
    double importWarningExpiry = 0.0;
    // 23., 24. The page's billing inset, which the layout keeps the subscription page under.
    int billingInset = 116;
    // The commands' view of the page host, and the host it was made for.
    std::unique_ptr<teqo::WorkspaceHostPage> hostPage;
    teqo::WorkspacePageHost* hostPageOf = nullptr;
    // The host as the voice catalogue sees it, made again with the host like hostPage.
    std::unique_ptr<teqo::WorkspacePageCatalogue> cataloguePageOfHost;
    teqo::WorkspacePageHost* cataloguePageHost = nullptr;
    // The personal catalogue the page renders while this editor is open.
    teqo::PersonalCatalogue personalCatalog;
    // The address of the last result portrait asked for.
    juce::String resultPortraitUrl;
    // 27. The record controls group and process button.
    std::unique_ptr<teqo::EditorControls> controls;
    // 28. The clip view.
    AudioVisualizerComponent visualiser;
    // 29. The session: account, sizes and preferences, the resize limits, the sign-in page.
    teqo::EditorSession session;
    bool libraryOpen = false;
    int sizeId = teqo::editorPreferences::defaultSizeId;
    bool advancedMode = false;
    bool warnBeforeOverdub = true;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<LoginComponent> loginPage;
    std::unique_ptr<juce::FileChooser> importChooser;

    // The connection card over the page area (or the whole editor), and the access state's
    // reveal flags.
    WorkspaceConnectionOverlay card { *this };
    teqo::WorkspaceRevealFlags reveal;
    std::unique_ptr<teqo::PluginWorkspacePageAccess> pageAccess;

    // Billing: checkout, receipts, the live ticket, redemption and the payment page; and the
    // older panels' payment link.
    std::unique_ptr<teqo::WorkspaceBilling> billing;
    std::unique_ptr<teqo::LegacyPaymentLink> legacyPayments;

    // The older account pages: sign-up and password reset, each reloaded once, and the
    // voice-library and payment view with its pending pay link.
    std::unique_ptr<LoginWebComponent> signUpPage, passwordResetPage;
    bool signUpReloaded = false, passwordResetReloaded = false;
    std::unique_ptr<LibraryWebComponent> libraryView;
    bool payLinkWaiting = false;

    // The older panels' values until their controls exist: the credits text, the voice-library
    // button and the status line.
    juce::String creditsText;
    juce::String voiceLibraryText { teqo::legacyPaymentMessage::showLibrary };
    bool voiceLibraryEnabled = true, creditsEnabled = true, jobLockedEnabled = true;

    // The voice catalogue as the account uses it, and the drawer as the access state does.
    class Catalogue final : public teqo::AccountCatalogue
    {
    public:
        explicit Catalogue (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}
        void clearModelDisplay() override;
        void refreshWorkspaceCatalog() override;

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    class Drawer final : public teqo::DrawerAccess, public teqo::DrawerCommandEditor
    {
    public:
        explicit Drawer (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}
        bool isOpen() const override { return editor.overlays.drawer->isOpen(); }
        juce::var presentation() const override { return editor.overlays.drawer->presentation(); }
        void restorePresentation (const juce::var& value) override { editor.overlays.drawer->restorePresentation (value); }
        void setOpen (bool open, bool immediate) override { editor.overlays.drawer->setOpen (open, immediate); }

        // teqo::DrawerCommandEditor
        bool workspacePagePresented() const override { return editor.pageHost != nullptr && editor.pageHost->presented; }
        bool drawerMotionReduced() const override { return editor.visualiser.isMotionReduced(); }
        void openDrawer (bool immediate) override { editor.overlays.drawer->setOpen (true, immediate); }
        void showDrawerAudioSettings() override { editor.overlays.drawer->showAudioSettings(); }

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    Catalogue catalogue { *this };
    Drawer drawerAccess { *this };

    // What the state object reads of the editor: the account, billing, voices, the capture
    // timeline and the record controls, each from its own records.
    class SnapshotSide final : public teqo::WorkspaceSnapshotEditor,
                               public teqo::SnapshotVoices,
                               public teqo::SnapshotTimeline,
                               public teqo::SnapshotControls
    {
    public:
        explicit SnapshotSide (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}

        // teqo::WorkspaceSnapshotEditor
        AudioPluginAudioProcessor& snapshotProcessor() override { return editor.audioProcessor; }
        teqo::CommandProcessor& commandProcessor() override { return editor.processorCommands; }
        teqo::EditorAccount account() const override { return editor.account(); }
        juce::String userName() const override { return editor.session.userName; }
        bool premium() const override { return editor.session.premium; }
        teqo::SnapshotAccount& accountCaches() override { return editor.snapshotSources(); }
        teqo::SnapshotBilling& billing() override { return editor.snapshotSources(); }
        teqo::SnapshotVoices& voices() override { return *this; }
        teqo::SnapshotTimeline& timeline() override { return *this; }
        teqo::SnapshotControls& nativeControls() override { return *this; }
        int editorWidth() const override { return editor.getWidth(); }
        int editorHeight() const override { return editor.getHeight(); }
        juce::String notice() const override { return editor.notice; }
        void setNotice (const juce::String& text) override { editor.notice = text; }
        std::int64_t importWarningRevision() const override { return (std::int64_t) editor.noticeCounter; }
        double importWarningExpiry() const override { return editor.importWarningExpiry; }
        void clearAudioImportWarning() override { editor.clearAudioImportWarning(); }
        bool isForeground() const override;
        bool presentationRestorePending() const override;
        void abandonCloneReferenceTransfer() override { editor.referenceTransfer->abandon(); }
        bool clipSetupOpen() const override { return editor.clipPanelOpen; }
        std::uint64_t clipAudioRevision() const override { return editor.clipAudioRevision; }
        void dropResultPortrait() override;
        bool clipViewVisible() const override { return editor.visualiser.isVisible(); }
        bool drawerVisible() const override { return editor.overlays.drawer->isVisible(); }
        bool audioImportHookInstalled() const override { return editor.visualiser.importAudioFile != nullptr; }
        teqo::SnapshotPreferences preferences() const override;

        // teqo::SnapshotVoices: the processor's clone state and private voices.
        CloneAccess cloneAccess() const override { return editor.processorCommands.cloneAccess(); }
        void resetCloneAccess (const juce::String& account) override;
        juce::var currentCloneReference (const juce::var& selection, const juce::String& clipId) override;
        bool cloneReferenceAvailable (const juce::var& record) override;
        void resetPrivateVoices (const juce::String& account) override;
        void requestPrivateVoices() override;
        PrivateVoices privateVoices() const override;
        Catalog personalCatalog() const override
        {
            return { editor.personalCatalog.workspaceCatalog, editor.personalCatalog.workspaceCatalogAccount };
        }
        void refreshWorkspaceCatalog() override { editor.catalogue.refreshWorkspaceCatalog(); }
        Favorites modelFavorites() const override
        {
            const auto& shared = editor.audioProcessor.catalogue.voiceCatalogue();
            return { shared.modelFavoritesRevision, shared.modelFavoritesSavedRequest };
        }

        // teqo::SnapshotTimeline: the processor's undo history, backing track, export and tuning.
        Undo undoHistory() const override;
        Export timelineExport() const override { return teqo::timelineExportState (editor.audioProcessor); }
        void pollStandaloneBacking() override { editor.audioProcessor.pollStandaloneBacking(); }
        juce::var standaloneBackingSnapshot() const override { return editor.audioProcessor.standaloneBackingSnapshot(); }
        bool tuningFailed() const override;
        bool playbackPending() const override { return editor.audioProcessor.sourceTuningPlaybackPending(); }

        // teqo::SnapshotControls: the record and process controls, the hint and the strip.
        void showControlStates (const teqo::NativeControlStates& states) override;
        void syncRecordMode() override { editor.controls->syncRecordMode(); }
        void showHint (const juce::String& hint) override;
        void updateWorkspaceTimelineLayout() override { editor.updateWorkspaceTimelineLayout(); }
        void repaintClipView() override { editor.visualiser.repaint(); }

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    // What the monitoring and record requests and the exports need of the editor.
    class StandaloneSide final : public teqo::StandaloneRequestsEditor, public teqo::ExportEditor, public teqo::TakeStartEditor
    {
    public:
        explicit StandaloneSide (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}

        bool signedInWithProcessorAccount() override { return editor.signedInWithProcessorAccount(); }
        void syncAndPublish() override;
        void syncRecordControls() override { editor.controls->syncRecordMode(); }
        juce::String notice() override { return editor.notice; }
        void setNotice (const juce::String& text) override { editor.notice = text; }
        void openHeadphonesPrompt (std::function<void (int result)> answer) override;
        void closeHeadphonesPrompt() override { editor.monitoringPrompt.reset(); }
        bool headphonesPromptOpen() override { return editor.monitoringPrompt != nullptr; }
        bool recordingReference() override { return editor.audioProcessor.referenceRecording.load(); }
        void beginStandaloneRecording (bool skipWarning, bool withPlayback, std::optional<std::int64_t> position) override
        {
            editor.takeStart.beginStandaloneRecording (skipWarning, withPlayback, position);
        }

        // teqo::TakeStartEditor
        bool warnBeforeOverdub() override { return editor.warnBeforeOverdub; }
        void stopWarningBeforeOverdub() override
        {
            editor.warnBeforeOverdub = false;
            editor.setPreference ("skipStandaloneOverdubWarning", true);
        }
        juce::Component& warningOwner() override { return editor; }

        void publishNow() override { editor.publish (true); }
        void updateWorkspaceAccess() override { editor.updateWorkspaceAccess(); }
        void openSaveDialog (const juce::String& title, const juce::String& fileName,
                             std::function<void (const juce::File& chosen)> completion) override;
        void showExportMenu (const std::vector<MenuItem>& items, std::function<void (int id)> answer) override;

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    // What the layout, presentation and preference commands change (PluginEditorCommandSides.cpp).
    class LayoutSide final : public teqo::LayoutCommandEditor
    {
    public:
        explicit LayoutSide (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}

        void updateWorkspaceTimelineLayout() override { editor.updateWorkspaceTimelineLayout(); }
        void setClipSelected (bool selected) override { editor.visualiser.setClipSelected (selected); }
        void setClipDurationLimit (std::optional<int> limit) override { editor.visualiser.setClipDurationLimit (limit); }
        void setAdvancedMode (bool enabled) override { editor.advancedMode = enabled; }
        void setClipViewReducedMotion (bool reduced) override { editor.visualiser.setReducedMotion (reduced); }
        void setWarnBeforeOverdub (bool shouldWarn) override { editor.warnBeforeOverdub = shouldWarn; }
        void setPreference (const juce::String& name, const juce::var& value) override { editor.setPreference (name, value); }
        void onSizeSelected (int chosenSize) override { editor.onSizeSelected (chosenSize); }
        void setUpdateNotice (const juce::String& text) override { editor.updateNotice = text; }
        std::uint64_t& updateRequestGeneration() override { return editor.updateRequests; }
        void setAutomaticUpdatesEnabled (bool enabled, std::function<void (bool stored)> answer) override;

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    // What the job commands hand over to (PluginEditorCommandSides.cpp).
    class JobSide final : public teqo::JobCommandEditor
    {
    public:
        explicit JobSide (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}

        void requestJobHistory (const juce::String& cursor, bool merge) override;
        bool auditionWorkspaceJob (const juce::String& jobId) override { return editor.audioProcessor.auditionWorkspaceJob (jobId); }
        void pauseWorkspaceJob() override { editor.audioProcessor.pauseWorkspaceJob(); }
        void exportWorkspaceJobResult (const juce::String& jobId) override { editor.jobResults.exportWorkspaceJobResult (jobId); }
        void downloadWorkspaceJobResult (const juce::String& jobId, bool automatic) override;
        void dragWorkspaceJobResult (const juce::String& jobId) override { editor.jobResults.dragWorkspaceJobResult (jobId); }
        bool multiClipCapture() const override;
        bool clipHasSource() const override { return editor.audioProcessor.recordBufferLen.load() > 0; }
        void selectClipForJob (const juce::String& jobId) override;

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    // What the vocal preview commands hand over to (PluginEditorCommandSides.cpp).
    class PreviewSide final : public teqo::VocalPreviewCommandEditor
    {
    public:
        explicit PreviewSide (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}

        void generateVocalPreview (const juce::var& command) override;
        void setVocalPreviewBrowserPlaying (bool playing) override;
        void setVocalPreviewFollowDaw (bool enabled, bool original) override { editor.audioProcessor.setVocalPreviewFollowDaw (enabled, original); }
        void auditionVocalPreview (bool original) override { editor.audioProcessor.auditionVocalPreview (original); }
        void pauseVocalPreview() override { editor.audioProcessor.pauseVocalPreview(); }
        void cancelVocalPreview() override;

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    // What the standalone transport, clip playback, lane, backing and tuning commands hand over
    // to (PluginEditorCommandSides.cpp): the processor's timeline operations.
    class StandaloneCommandSide final : public teqo::StandaloneCommandEditor
    {
    public:
        explicit StandaloneCommandSide (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}

        void setShortcutBlocked (bool blocked) override;
        void handleStandaloneTransportShortcut (int keyCode, int modifiers) override;
        void setStandaloneClipBlend (float blend) override { editor.audioProcessor.setStandaloneClipBlend (blend); }
        void refreshResultPlayback() override;
        void setStandaloneClipPlaying (bool playing, bool fromShortcut) override;
        bool canAuditionStandaloneClip (bool original) override;
        std::optional<double> selectedTakeStart() override;
        void seekStandaloneClip (double seconds) override;
        void setStandalonePlaybackVolume (float volume) override;
        void pauseLibraryDemo (const juce::String& id) override { editor.audioProcessor.pauseLibraryDemo (id); }
        void setLibraryPreviewThroughDaw (bool enabled) override { editor.audioProcessor.libraryPreviewThroughDaw = enabled; }
        void setStandaloneSessionTempo (float bpm) override { editor.audioProcessor.setStandaloneSessionTempo (bpm); }
        teqo::VocalLaneSettings standaloneVocalLane() const override { return editor.audioProcessor.standaloneVocalLane.load(); }
        void setStandaloneVocalLane (const teqo::VocalLaneSettings& settings) override { editor.audioProcessor.setStandaloneVocalLane (settings); }
        void setStandaloneBackingVolume (float volume) override;
        void respondStandaloneBackingKey (const juce::String& id, bool apply) override;
        void useStandaloneBackingTempo (const juce::String& id) override { editor.audioProcessor.useStandaloneBackingTempo (id); }
        void removeTimelineBacking() override;
        void setSourceTuning (float amount, bool global, int key, const juce::String& scale) override;
        void setSourceTuningBypass (bool original) override;

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    // The update notice ("updateNotice") and the automatic-update requests made so far.
    juce::String updateNotice;
    std::uint64_t updateRequests = 0;

    // What the page's two file transfers need of the editor and the processor
    // (PluginEditorCommandSides.cpp).
    class TransferSide final : public teqo::WorkspaceAudioImportHost,
                               public teqo::CloneReferenceTransferHost,
                               public teqo::StandaloneImportEditor
    {
    public:
        explicit TransferSide (AudioPluginAudioProcessorEditor& owner) : editor (owner) {}

        // Both transfers.
        bool signedInWithProcessorAccount() const override { return editor.signedInWithProcessorAccount(); }
        juce::String workspaceClipId() const override;
        bool readsAudioFileNamed (const juce::String& name) const override;
        void publish() override { editor.publish (true); }

        // teqo::WorkspaceAudioImportHost
        bool importsFiles() const override;
        bool mayImportNow() const override { return editor.visualiser.canImportAudioFile(); }
        int recordingLimitSeconds() const override { return editor.processorCommands.recordingLimitSeconds(); }
        juce::File importFolder() const override;
        void setNotice (const juce::String& text) override { editor.notice = text; }
        void setProcessorStatus (const juce::String& text) override;
        void raiseImportWarning() override;
        void clearAudioImportWarning() override { editor.clearAudioImportWarning(); }
        juce::Result checkAudioFile (const juce::File& file) override;
        void loadStandaloneAudioFile (const juce::File& file, const juce::String& name) override
        {
            teqo::loadStandaloneAudioFile (editor.audioProcessor, *this, file, name);
        }
        bool importStandaloneBacking (const juce::File& file, const juce::String& name) override;

        // teqo::StandaloneImportEditor (the rest is shared with the page's import)
        void repaintClipView() override { editor.visualiser.repaint(); }
        void sourceReplaced() override;

        // teqo::CloneReferenceTransferHost
        juce::String accessToken() const override { return editor.session.account.accessToken; }
        bool cloneEntitled() const override { return editor.processorCommands.cloneAccess().granted; }
        bool cloneBusy() const override;
        bool serviceAvailable() const override { return editor.processorCommands.serviceAvailable(); }
        std::uint64_t uploadGeneration() const override;
        juce::MemoryBlock referenceSource (const juce::String& sourceId) override;
        void setCloneMessage (const juce::String& text) override { editor.processorCommands.setCloneMessage (text); }
        void startCloneReferenceWorker (teqo::CloneReferenceUpload upload) override;

    private:
        AudioPluginAudioProcessorEditor& editor;
    };

    SnapshotSide snapshotSide { *this };
    StandaloneSide standaloneSide { *this };
    LayoutSide layoutSide { *this };
    JobSide jobSide { *this };
    PreviewSide previewSide { *this };
    StandaloneCommandSide standaloneCommandSide { *this };
    TransferSide transferSide { *this };
    std::unique_ptr<teqo::CloneReferenceTransfer> referenceTransfer = std::make_unique<teqo::CloneReferenceTransfer> (transferSide);
    std::unique_ptr<teqo::WorkspaceAudioImport> audioImporter = std::make_unique<teqo::WorkspaceAudioImport> (transferSide);
    // Made with the billing, which it reads.
    std::unique_ptr<teqo::AccountSnapshotSources> accountSnapshotSources;
    teqo::AccountSnapshotSources& snapshotSources() { return *accountSnapshotSources; }
    teqo::StandaloneMonitoringRequests monitoringRequests { audioProcessor, standaloneSide };
    teqo::ExportActions exports { audioProcessor, standaloneSide, teqo::processorTimelineExport (audioProcessor) };
    // The standalone take start, which owns the overdub warning while it is open.
    teqo::StandaloneTakeStart takeStart { audioProcessor, standaloneSide };

    // A counter of the clip's audio, part of the page's clip audio paths.
    std::uint64_t clipAudioRevision = 0;
    // The native strip: its height (0 hidden), the previous pass's decision.
    int stripHeight = 0;
    bool lastStripDecision = false;
    // The timer's last automatic account refresh (high-resolution milliseconds).
    double lastAccountRefresh = 0.0;

private:
    // Construction steps.
    void prepareTimelineAndAra();
    void applyPreferences();
    void decideSignIn();
    bool takeParkedHost();
    void makeWorkspaceHost();
    void restorePresentation (bool presentationSurvived);
    void restoreClipPanel();
    void startRouteWatcher();

    // Teardown steps.
    void closeOpenEdit();
    void switchMonitoringOff();
    juce::var closingPresentation() const;
    void parkOrReleaseHost();
    void detachFromProcessor();

    // Hooks, in the order they are installed.
    void installVisualiserFileHooks();
    void installPageHostMembers (PluginWorkspaceComponent& host);
    void installViewportHooks (PluginWorkspaceComponent& host);
    void installPageStateHook (PluginWorkspaceComponent& host);
    void installCardHooks();
    void installDrawerHooks();
    void installVisualiserHooks();
    // The clone reference store's current record for the clip's clone selection.
    juce::var currentCloneReference();
    // The clip view's hooks: its refresh, and opening (or toggling) the page's clip setup.
    void refreshClipView() override;
    void setClipSetupFromClipView (bool toggle);
    PluginWorkspaceComponent::StateFunction stateProvider();
    PluginWorkspaceComponent::CommandFunction commandHandler();
    PluginWorkspaceComponent::ResourceFunction resourceProvider();
    PluginWorkspaceComponent::CatalogFunction catalogueProvider();

    // Layout helpers.
    bool stripWanted() const;
    void dropStripTransition();
    juce::var clipPresentation() const;
    bool paymentVisible() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
