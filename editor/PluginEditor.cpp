// Construction and teardown of the editor, and warm resume of the workspace page.

#include "editor/PluginEditor.h"

#include "account/AccountSession.h"
#include "commands/WorkspaceHostPage.h"
#include "editor/WarmResume.h"
#include "theme/WorkspaceTheme.h"
#include "utilities/ProcessorTimer.h"
#include "web/AccountWebViews.h"
#include "web/WorkspacePageCatalogue.h"
#include "workspace/WorkspaceJson.h"
#include "workspace/ProcessingRequestGate.h"

juce::AudioProcessorEditor* teqo::createProcessorEditor (AudioPluginAudioProcessor& processor)
{
    return new AudioPluginAudioProcessorEditor (processor);
}

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processorToEdit, teqo::EditorSeams seamsToUse)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      seams (std::move (seamsToUse)),
      processorCommands (processorToEdit),
      jobResults (*this, fileChooser),
      overlays (seams.makeOverlays()),
      controls (seams.makeControls (*this)),
      visualiser (processorToEdit, [aliveFlag = alive.shared()] (const juce::String&) {}, seams.systemPrefersReducedMotion())
{
    JUCE_ASSERT_MESSAGE_THREAD

    prepareTimelineAndAra();
    setLookAndFeel (&olderLookAndFeel);
    seams.requestUpdateCheck();
    installVisualiserFileHooks();

    // The processor's connection record and its mirror stay together: the signed-in interface's
    // first probe brings both up to date.
    visualiser.stopRefreshTimer();
    visualiser.startRefreshTimer();

    setWantsKeyboardFocus (true);
    getTopLevelComponent()->toFront (true);
    setOpaque (true);
    setBufferedToImage (true);
    setConstrainer (&constrainer);
    setResizable (true, false);

    applyPreferences();

    // Billing and the older payment link before the sign-in: signing in may open a checkout.
    billing = std::make_unique<teqo::WorkspaceBilling> (*this);
    billing->workspaceOpenUrl = teqo::defaultWorkspaceOpenUrl();
    legacyPayments = std::make_unique<teqo::LegacyPaymentLink> (*this, *billing);
    accountSnapshotSources = std::make_unique<teqo::AccountSnapshotSources> (*this, *billing, [this] { return linkedProviders.get(); });

    decideSignIn();

    const auto presentationSurvived = takeParkedHost();

    if (pageHost == nullptr)
        makeWorkspaceHost();

    // The parked presentation stays for the presentation restore below.
    audioProcessor.parkedWorkspace.accessToken.clear();
    audioProcessor.parkedWorkspace.accountName.clear();
    audioProcessor.parkedWorkspace.warmResumeKey.clear();

    pageAccess = std::make_unique<teqo::PluginWorkspacePageAccess> (*pageHost);
    installPageHostMembers (*pageHost);
    addChildComponent (*pageHost);
    addChildComponent (*overlays.highlight);
    overlays.highlight->setInterceptsMouseClicks (false, false);
    addChildComponent (*overlays.transition);
    overlays.transition->attachToEditor (*this);
    installViewportHooks (*pageHost);

    addChildComponent (card);
    installCardHooks();
    installPageStateHook (*pageHost);

    overlays.drawer->attachToEditor (*this);
    installDrawerHooks();

    addAndMakeVisible (controls->recordGroup());
    addChildComponent (hintLabel);
    hintLabel.setFont (teqo::workspaceTheme::font (11.5f));
    hintLabel.setColour (juce::Label::textColourId, teqo::workspaceTheme::muted);
    hintLabel.setJustificationType (juce::Justification::centred);

    visualiser.advanceChangeCounter();
    visualiser.setWorkspaceStrip (true);
    visualiser.updateAraTimeline();
    visualiser.updatePlaybackSelector();
    visualiser.updateWaveformCache (true);
    visualiser.repaint();
    installVisualiserHooks();
    visualiser.setWantsKeyboardFocus (true);
    addChildComponent (visualiser);

    restorePresentation (presentationSurvived);
    restoreClipPanel();

    if (presentationSurvived)
    {
        reveal.workspaceRevealed = true;
        reveal.workspaceRevealedOnce = true;
        reveal.workspaceSignedIn = true;
        reveal.workspaceRevealed = true;
        // Restored once: a later reveal of this page must not open the drawer again.
        auto& parked = audioProcessor.parkedWorkspace.presentation;
        overlays.drawer->restorePresentation (parked["drawer"]);

        if (auto* fields = parked.getDynamicObject(); fields != nullptr && ! parked.isArray())
            fields->removeProperty ("drawer");
    }

    updateWorkspaceAccess();

    if (loginPage != nullptr)
        loginPage->toFront (false);

    resized();
    startRouteWatcher();

    // The newest editor is the one the processor tells about takes and its process button.
    audioProcessor.takeView = this;
    audioProcessor.processButton = this;
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD

    closeOpenEdit();
    alive.markClosing();
    routeWatcher.reset();
    switchMonitoringOff();
    monitoringPrompt.reset();
    maintenancePrompt.reset();
    takeStart.closeWarning();
    stopTimer();
    visualiser.stopRefreshTimer();
    frameCallback.reset();
    overlays.transition->dismiss();

    seams.detachSignInPage (*this);

    if (pageHost != nullptr)
        pageHost->onLoadStateChanged = nullptr;

    clearAudioImportWarning();
    audioProcessor.parkedWorkspace.presentation = closingPresentation();
    parkOrReleaseHost();
    detachFromProcessor();

    setLookAndFeel (nullptr);
    libraryOpen = false;
}

//==============================================================================
// Construction steps

void AudioPluginAudioProcessorEditor::prepareTimelineAndAra()
{
    auto& p = audioProcessor;

    if (! p.isWorker() && ! p.isClipWorker() && ! p.isBoundToARA() && p.wrapperType != juce::AudioProcessor::wrapperType_Undefined)
        p.retainCapturedClip();

    auto synchroniser = seams.araSynchroniser (p);

    if (synchroniser == nullptr)
        return;

    synchroniser->activate();

    // A tick that loads another state makes a parked page stale.
    const auto generation = p.stateGeneration.load();
    synchroniser->runTickNow();

    if (p.stateGeneration.load() != generation)
        teqo::deleteOnMessageThread (std::move (p.parkedWorkspace.host));
}

void AudioPluginAudioProcessorEditor::applyPreferences()
{
    const auto preferences = teqo::editorPreferences::fromObject (readPreferences());
    advancedMode = preferences.advancedMode;
    warnBeforeOverdub = preferences.warnBeforeOverdub;
    visualiser.setReducedMotion (preferences.reduceVisualizerMotion);

    if (visualiser.isMotionReduced())
        visualiser.settleAnimation();

    visualiser.updateAnimation();
    visualiser.synchroniseFrameClock();
    visualiser.repaint();

    sizeId = teqo::editorPreferences::validSizeId (preferences.requestedSizeId);
    onSizeSelected (sizeId);

    const auto size = teqo::editorPreferences::editorSize (sizeId, isStandaloneMainInstance());
    updateConstrainer();
    setBounds (getX(), getY(), size.width, size.height);
}

void AudioPluginAudioProcessorEditor::decideSignIn()
{
    teqo::restoreStoredSession (*this, seams.readSavedSession);
}

bool AudioPluginAudioProcessorEditor::takeParkedHost()
{
    auto& parked = audioProcessor.parkedWorkspace;
    const auto reclaim = teqo::warmResume::shouldReclaim ({ session.account.signedIn, session.account.accessToken, audioProcessor.accountToken,
                                                           parked.host != nullptr, parked.accessToken, parked.accountName,
                                                           audioProcessor.accountAccessName, (std::uint64_t) parked.stateGeneration,
                                                           audioProcessor.stateGeneration.load() });

    if (! reclaim)
    {
        parked.host.reset();
        return false;
    }

    pageHost = std::move (parked.host);
    pageHost->bindEditor (stateProvider(), commandHandler(), resourceProvider(), catalogueProvider());

    const auto survives = teqo::warmResume::presentationSurvives (pageHost->presented, parked.warmResumeKey,
                                                                  workspaceWarmResumeKey(), parked.presentation);

    if (! survives)
    {
        const auto wasReady = pageHost->ready;
        pageHost->resetPresentation();

        // The watchdog waits for the page to present itself again.
        if (wasReady)
            pageHost->loading = true;
    }

    return survives;
}

void AudioPluginAudioProcessorEditor::makeWorkspaceHost()
{
    const auto captureBusy = audioProcessor.recordData.load() || audioProcessor.captureArmed.load()
                          || audioProcessor.microphoneRequestPending.load();

    pageHost = std::make_unique<PluginWorkspaceComponent> (stateProvider(), commandHandler(), resourceProvider(), catalogueProvider(),
                                                           teqo::workspaceJson::copy (seams.publicResources (*this)), captureBusy, seams.page);
}

void AudioPluginAudioProcessorEditor::restorePresentation (bool)
{
    const auto& parked = audioProcessor.parkedWorkspace.presentation;
    const auto minimum = teqo::editorPreferences::minimumHeight (isStandaloneMainInstance());

    if (const auto size = teqo::warmResume::restoredSize (parked, getWidth(), getHeight(), minimum))
        setBounds (getX(), getY(), size->first, size->second);

    if (parked.getDynamicObject() == nullptr || parked.isArray())
        return;

    notice = teqo::warmResume::restoredNotice (parked["notice"]);
    session.premium = (bool) parked["premium"];
    billing->pendingCheckoutProduct = parked["pendingPlan"].isVoid() ? juce::String() : parked["pendingPlan"].toString();
}

void AudioPluginAudioProcessorEditor::restoreClipPanel()
{
    const auto presentation = clipPresentation();
    const auto open = presentation["view"].toString() != "history" && (bool) presentation["panelOpen"];

    visualiser.advanceChangeCounter();
    visualiser.setClipSelected (open);
    clipPanelOpen = visualiser.isClipSelected();
}

void AudioPluginAudioProcessorEditor::startRouteWatcher()
{
    routeWatcher.reset();

    if (isStandaloneMainInstance())
        routeWatcher = seams.makeRouteWatcher (*this);

    seams.monitoringRouteChanged (*this);
}

//==============================================================================
// Teardown steps

void AudioPluginAudioProcessorEditor::closeOpenEdit()
{
    auto& p = audioProcessor;
    p.workspaceSliderGesture = false;

    // A drag on the page that opened an edit is recorded once, as one undo step.
    if (p.workspaceEditDepth != 0)
    {
        p.workspaceEditDepth = 1;
        p.endWorkspaceEdit();
    }
}

void AudioPluginAudioProcessorEditor::switchMonitoringOff()
{
    auto& p = audioProcessor;
    p.monitorGeneration.fetch_add (1);
    p.setStandaloneMonitoring (false);
}

juce::var AudioPluginAudioProcessorEditor::closingPresentation() const
{
    teqo::warmResume::Presentation presentation;
    presentation.width = getWidth();
    presentation.height = getHeight();
    presentation.notice = audioImporter->transferId().isNotEmpty() ? juce::String (teqo::warmResume::interruptedImportNotice) : notice;
    presentation.premium = session.premium;
    presentation.drawer = overlays.drawer->presentation();
    presentation.pendingPlan = billing->pendingCheckoutProduct;

    if (paymentVisible())
        presentation.checkout = billing->checkoutProduct();

    presentation.account = session.account.signedIn ? audioProcessor.accountAccessName : juce::String();

    return teqo::warmResume::presentationObject (presentation);
}

void AudioPluginAudioProcessorEditor::parkOrReleaseHost()
{
    if (pageHost == nullptr)
        return;

    pageAccess.reset();
    hostPage.reset();
    cataloguePageOfHost.reset();

    const auto park = teqo::warmResume::shouldPark ({ session.account.signedIn, session.account.accessToken, audioProcessor.accountToken, pageHost->presented,
                                                      pageHost->pageReusesEditor, reveal.workspaceRevealed, audioImporter->transferId().isNotEmpty(),
                                                      referenceTransfer->transferId().isNotEmpty() });

    if (! park)
    {
        pageHost->parkEditor();
        return;
    }

    auto& parked = audioProcessor.parkedWorkspace;
    parked.accessToken = session.account.accessToken;
    parked.accountName = audioProcessor.accountAccessName;
    parked.stateGeneration = (std::int64_t) audioProcessor.stateGeneration.load();
    parked.warmResumeKey = workspaceWarmResumeKey();
    pageHost->parkEditor();
    parked.host = std::move (pageHost);
}

void AudioPluginAudioProcessorEditor::detachFromProcessor()
{
    auto& p = audioProcessor;

    if (p.takeView != this)
        return;

    if (auto synchroniser = seams.araSynchroniser (p))
    {
        synchroniser->flushChanges();
        synchroniser->releaseIfActive();
    }

    p.takeView = nullptr;

    if (p.processButton == this)
        p.processButton = nullptr;

    p.editorBeingDeleted (this);
}

//==============================================================================
juce::String AudioPluginAudioProcessorEditor::workspaceWarmResumeKey()
{
    auto& p = audioProcessor;
    teqo::warmResume::KeyInput input;
    input.clipId = p.workspace.getClipId();
    input.recipe = teqo::workspaceProcessSignature (processorCommands);
    input.araBound = p.isBoundToARA();

    if (input.araBound)
    {
        input.sourceSamples = p.recordBufferLen.load();
        input.sourceRate = p.getSampleRate();
        input.sourceStart = p.araSourceStart;
        input.resultJob = p.workspace.resultSnapshot()["resultJobId"].toString();
        input.resultAvailable = p.processedAvailable.load();
        input.resultSamples = p.processedBuffer.getNumSamples();
        input.presentation = clipPresentation();
    }
    else
    {
        input.source = p.userRecordingFilePath;
        input.jobGeneration = (juce::int64) p.cloudJobGeneration.load();
        input.captureGeneration = (juce::int64) p.takeGeneration.load();
    }

    input.stage = p.cloudJobPhase.load();
    input.processing = p.processing.load();
    input.recording = p.recordData.load();
    input.armed = p.captureArmed.load();
    input.microphone = p.microphoneRequestPending.load();
    return teqo::warmResume::key (input);
}
