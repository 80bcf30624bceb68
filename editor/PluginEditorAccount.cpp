// The editor's part in the account: sign-in, refresh and sign-out (account/), the sign-in page
// and the access state (editor/SignInFlow, editor/WorkspaceAccess), billing and the older account
// pages. Each member forwards to the feature that owns the behaviour.

#include "editor/PluginEditor.h"

#include "account/AccountSession.h"
#include "account/AccountSettings.h"
#include "account/PluginPaymentComponent.h"
#include "platform/WorkspaceAppearance.h"
#include "theme/WorkspaceTheme.h"
#include "account/PaymentPagePolicy.h"
#include "editor/EditorLayout.h"
#include "web/AccountWebViews.h"

//==============================================================================
// teqo::AccountEditor

void AudioPluginAudioProcessorEditor::refreshSignInPage()
{
    if (loginPage != nullptr)
        loginPage->refreshAuthState();
}

void AudioPluginAudioProcessorEditor::removeSignInPage()
{
    if (loginPage == nullptr)
        return;

    removeChildComponent (loginPage.get());
    loginPage.reset();
}

void AudioPluginAudioProcessorEditor::presentFreshSignIn()
{
    reveal.freshSignIn = true;
    card.coverForSignIn (getLocalBounds(), reduceMotion(), false);
}

void AudioPluginAudioProcessorEditor::keepAccountConnectionsOf (const juce::String& token, const juce::String& user)
{
    if (linkedProviders != nullptr && (linkedProviders->getAccessToken() != token || linkedProviders->getUserId() != user))
        closeAccountConnections();
}

void AudioPluginAudioProcessorEditor::closeAccountConnections()
{
    linkedProviders.reset();
    connectedProvider.clear();
}

void AudioPluginAudioProcessorEditor::clearLiveTicketRequest()
{
    billing->clearLiveTicketRequest();
}

void AudioPluginAudioProcessorEditor::closeWebVoiceBrowserIfVisible()
{
    if (libraryView != nullptr && libraryView->isVisible())
        closeWebVoiceBrowser();
}

//==============================================================================
// teqo::SignInFlowEditor and teqo::AccountFormEditor

bool AudioPluginAudioProcessorEditor::reduceMotion()
{
    return visualiser.reducedMotionPreference() || seams.systemPrefersReducedMotion();
}

juce::Component* AudioPluginAudioProcessorEditor::accountWebPage (teqo::AccountWebPage which)
{
    auto& page = which == teqo::AccountWebPage::signUp ? signUpPage : passwordResetPage;

    // Made on first use: each plain web view starts a web process of its own.
    if (page == nullptr)
    {
        page = std::make_unique<LoginWebComponent> ("about:blank", teqo::accountWebPageCloseCallback (*this));
        page->setBounds (getLocalBounds());
        addChildComponent (*page);
    }

    return page.get();
}

void AudioPluginAudioProcessorEditor::reloadAccountWebPage (teqo::AccountWebPage which)
{
    if (auto* page = dynamic_cast<LoginWebComponent*> (accountWebPage (which)))
        page->refresh();
}

bool& AudioPluginAudioProcessorEditor::accountWebPageReloaded (teqo::AccountWebPage which)
{
    return which == teqo::AccountWebPage::signUp ? signUpReloaded : passwordResetReloaded;
}

void AudioPluginAudioProcessorEditor::checkInternetConnectionAndSetupBrowser (std::function<void()> online,
                                                                              std::function<void (const juce::String&)> offline, bool flag)
{
    audioProcessor.checkInternetConnectionAndSetupBrowser (std::move (online), std::move (offline), flag);
}

void AudioPluginAudioProcessorEditor::requestWorkspaceLogin (const juce::String& userName, const juce::String& password,
                                                             teqo::LoginPageHost::PasswordSuccess onSuccess, teqo::LoginPageHost::PasswordFailure onFailure)
{
    teqo::requestWorkspaceLogin (*this, userName, password, std::move (onSuccess), std::move (onFailure));
}

void AudioPluginAudioProcessorEditor::acceptWorkspaceLogin (const juce::String& userName, const juce::String& token, const juce::String& user)
{
    teqo::acceptWorkspaceLogin (*this, userName, token, user);

    // A plan chosen before the sign-in opens now, for the processor's account.
    if (signedInWithProcessorAccount() && billing->pendingCheckoutProduct.isNotEmpty())
        billing->openPendingCheckout();
}

void AudioPluginAudioProcessorEditor::resetAccountProfile (const juce::String& token)
{
    teqo::resetAccountProfile (audioProcessor.account.accountState(), token);
}

void AudioPluginAudioProcessorEditor::setAccountProfileData (const juce::var& profile)
{
    audioProcessor.account.accountState().profile.data = profile;
}

void AudioPluginAudioProcessorEditor::submitWorkspaceAccountForm (const juce::var& form)
{
    teqo::submitWorkspaceAccountForm (static_cast<teqo::AccountFormEditor&> (*this), form);
}

//==============================================================================
// teqo::WorkspaceAccessEditor

teqo::AccessProcessorState AudioPluginAudioProcessorEditor::accessProcessorState()
{
    auto& p = audioProcessor;
    teqo::AccessProcessorState state;
    state.recording = p.recordData.load();
    state.armed = p.captureArmed.load();
    state.microphonePending = p.microphoneRequestPending.load();
    state.clipPlaying = p.standaloneClipPlaying.load();
    state.jobRunning = p.processing.load();
    state.cancelRequested = p.cloudJobCancelPending.load();
    state.jobPhase = p.cloudJobPhase.load();
    state.sourceAudio = p.recordBufferLen.load() > 0;
    state.processedResult = p.processedAvailable.load();
    state.processedLength = p.processedBuffer.getNumSamples();
    state.standalone = p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    state.araBound = p.isBoundToARA();
    state.standaloneClipLength = (std::int64_t) (p.standaloneClipDuration * p.getSampleRate());
    state.signInBusy = signInState().busy;
    state.signInAction = signInState().action;
    state.accountName = p.accountAccessName;
    return state;
}

bool AudioPluginAudioProcessorEditor::signInPagePresented()
{
    return loginPage != nullptr && loginPage->isPresented();
}

void AudioPluginAudioProcessorEditor::showSignInPageInFront()
{
    if (loginPage == nullptr)
        return;

    loginPage->setVisible (true);
    loginPage->toFront (true);
}

void AudioPluginAudioProcessorEditor::openWorkspacePaylink (const juce::String& key, bool startTrial, bool background)
{
    billing->openWorkspacePaylink (key, startTrial, background);
}

void AudioPluginAudioProcessorEditor::setSavedWorkspacePresentation (const juce::var& presentation)
{
    audioProcessor.parkedWorkspace.presentation = presentation;
}

void AudioPluginAudioProcessorEditor::loadPublicCatalog()
{
    seams.loadPublicCatalog (*this);
}

void AudioPluginAudioProcessorEditor::Catalogue::clearModelDisplay()
{
    editor.seams.clearModelDisplay (editor);
}

void AudioPluginAudioProcessorEditor::Catalogue::refreshWorkspaceCatalog()
{
    editor.seams.refreshWorkspaceCatalog (editor);
}

//==============================================================================
// teqo::AccountPagesEditor and teqo::OlderPanels

teqo::ProcessReadiness AudioPluginAudioProcessorEditor::processReadiness()
{
    auto& p = audioProcessor;
    teqo::ProcessReadiness readiness;
    readiness.standalone = p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    readiness.araBound = p.isBoundToARA();
    readiness.sourceEnd = p.recordBufferLen.load();
    readiness.armed = p.captureArmed.load();
    readiness.selectedVoice = p.voice.get();
    return readiness;
}

void AudioPluginAudioProcessorEditor::setProcessButtonEnabled (bool enabled)
{
    if (enabled)
        controls->enableProcessButton();
    else
        controls->disableProcessButton();
}

void AudioPluginAudioProcessorEditor::recomputeProcessButton()
{
    setProcessButtonEnabled (teqo::processReady (processReadiness()) && ! audioProcessor.processing.load());
}

void AudioPluginAudioProcessorEditor::closeWebVoiceBrowser()
{
    if (libraryView != nullptr)
        libraryView->setVisible (false);

    libraryOpen = false;

    if (legacyPayments != nullptr)
        legacyPayments->noteWebVoiceBrowserClosed();
}

void AudioPluginAudioProcessorEditor::showLibraryView()
{
    if (libraryView == nullptr)
        return;

    libraryView->setBounds (teqo::editorLayout::olderLayout (getWidth(), getHeight()).clipView);
    libraryView->setVisible (true);
    libraryView->toFront (false);
    libraryOpen = true;
}

void AudioPluginAudioProcessorEditor::hideAccountWebPages()
{
    for (auto* page : { signUpPage.get(), passwordResetPage.get() })
        if (page != nullptr)
            page->setVisible (false);
}

void AudioPluginAudioProcessorEditor::showSignInPageIfAny()
{
    showSignInPageInFront();
}

void AudioPluginAudioProcessorEditor::showStatusLine (const juce::String& text)
{
    audioProcessor.statusMessage = text;
    repaint();
}

void AudioPluginAudioProcessorEditor::loadOlderWebPage (const juce::String& url)
{
    // Made on first use, like the account pages.
    if (libraryView == nullptr)
    {
        libraryView = std::make_unique<LibraryWebComponent>();
        teqo::wireAccountPageCommands (*this, *libraryView);
        libraryView->onPageFinished = teqo::accountPageFinishedCallback (*this);
        addChildComponent (*libraryView);
    }

    libraryView->goToURL (url);
}

void AudioPluginAudioProcessorEditor::checkConnection (std::function<void()> onConnected, std::function<void()> onFailed)
{
    audioProcessor.checkInternetConnectionAndSetupBrowser (std::move (onConnected),
                                                           [failed = std::move (onFailed)] (const juce::String&)
                                                           {
                                                               if (failed != nullptr)
                                                                   failed();
                                                           },
                                                           true);
}

//==============================================================================
// teqo::BillingEditor

void AudioPluginAudioProcessorEditor::setWorkspacePageVisible (bool visible)
{
    if (pageHost != nullptr)
        pageHost->setVisible (visible);
}

void AudioPluginAudioProcessorEditor::showWorkspaceUtility (const juce::String& name)
{
    if (pageHost != nullptr)
        pageHost->showUtility (name);
}

void AudioPluginAudioProcessorEditor::publishAccountLive (const juce::String& requestId, const juce::String& documentId,
                                                          const juce::String& ticket)
{
    if (pageHost != nullptr)
        pageHost->publishAccountLive (requestId, documentId, ticket);
}

void AudioPluginAudioProcessorEditor::giveSurfaceToConnectionCard()
{
    setWorkspacePageVisible (false);
    card.shown = ! signInPagePresented();
    card.updateSurface();
    card.updateTimer();
}

std::unique_ptr<teqo::PaymentPage> AudioPluginAudioProcessorEditor::createPaymentPage (teqo::PaymentPageHandlers handlers)
{
    PaymentPageSetup setup;
    setup.paymentDocument = teqo::paymentDocumentFor (seams.page.url);
    setup.background = teqo::workspaceTheme::background;
    setup.applyAppearance = [] (juce::Component& view, juce::Colour colour) { teqo::configureWorkspaceBrowser (view, colour); };
    setup.withoutAnimation = [] (const std::function<void()>& change)
    {
        [[maybe_unused]] const teqo::WorkspaceResizeScope noAnimation;
        change();
    };

    auto page = std::make_unique<PluginPaymentComponent> (std::move (handlers.onClose), std::move (setup));
    page->onLoadError = std::move (handlers.onLoadError);
    page->onOpenExternal = std::move (handlers.onOpenExternal);
    return page;
}

void AudioPluginAudioProcessorEditor::stylePaymentHeader (juce::Button& back, juce::Label& title)
{
    back.setLookAndFeel (&themeLookAndFeel);
    title.setFont (teqo::workspaceTheme::font (12.0f));
    title.setColour (juce::Label::textColourId, teqo::workspaceTheme::muted);
}
