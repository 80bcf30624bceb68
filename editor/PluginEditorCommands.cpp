// What the page's service commands use of the editor: the account, billing, links and result
// portraits. Each member forwards to the feature that owns the behaviour, or to the seam of one
// not joined yet.

#include "editor/PluginEditor.h"

#include "account/AccountRefresh.h"
#include "account/AccountSession.h"
#include "account/AccountSettings.h"
#include "commands/WorkspaceHostPage.h"
#include "platform/PlatformQueries.h"
#include "web/WorkspacePageCatalogue.h"

//==============================================================================
// teqo::WorkspaceCommandEditor

teqo::WorkspaceCommandPage* AudioPluginAudioProcessorEditor::commandPage()
{
    if (pageHost == nullptr)
        return nullptr;

    // Made again whenever the editor holds another host (a reclaimed or renewed one).
    if (hostPage == nullptr || hostPageOf != pageHost.get())
    {
        hostPage = std::make_unique<teqo::WorkspaceHostPage> (*pageHost);
        hostPageOf = pageHost.get();
    }

    return hostPage.get();
}

teqo::CataloguePage* AudioPluginAudioProcessorEditor::cataloguePage()
{
    if (pageHost == nullptr)
        return nullptr;

    if (cataloguePageOfHost == nullptr || cataloguePageHost != pageHost.get())
    {
        cataloguePageOfHost = std::make_unique<teqo::WorkspacePageCatalogue> (*pageHost);
        cataloguePageHost = pageHost.get();
    }

    return cataloguePageOfHost.get();
}

teqo::CatalogueEditor::Reference AudioPluginAudioProcessorEditor::reference()
{
    return [target = selfPointer()]() -> teqo::CatalogueEditor* { return target.get(); };
}

std::function<teqo::WorkspaceCommandEditor*()> AudioPluginAudioProcessorEditor::callbackPointer()
{
    return [target = selfPointer()]() -> teqo::WorkspaceCommandEditor* { return target.get(); };
}

//==============================================================================
// teqo::AccountCommandEditor

void AudioPluginAudioProcessorEditor::refreshAccountInfo()
{
    teqo::doUpdateAccountInfo (*this, false, true);
}

void AudioPluginAudioProcessorEditor::noteAccountChanged()
{
    teqo::noteAccountChanged (*this);
}

void AudioPluginAudioProcessorEditor::showSignInPage()
{
    showLoginUi();
    showSignInPageInFront();
}

void AudioPluginAudioProcessorEditor::signOut()
{
    teqo::doLogout (*this);
}

void AudioPluginAudioProcessorEditor::requestAccountProfile (bool save, const juce::var& command)
{
    teqo::requestAccountProfile (*this, save, command);
}

void AudioPluginAudioProcessorEditor::requestAudioRecovery (bool set, const juce::var& command)
{
    teqo::requestAudioRecovery (*this, set, command);
}

void AudioPluginAudioProcessorEditor::accountConnectionCommand (const juce::String& action, const juce::var& command)
{
    teqo::accountConnectionCommand (static_cast<teqo::AccountConnectionEditor&> (*this), action, command);
}

void AudioPluginAudioProcessorEditor::requestAccountLiveTicket (const juce::var& command)
{
    billing->requestAccountLiveTicket (command);
}

//==============================================================================
// teqo::BillingCommandEditor

void AudioPluginAudioProcessorEditor::acknowledgeCreditFeedback (const juce::String& id)
{
    audioProcessor.account.accountState().creditRewards.acknowledge (id);
}

bool AudioPluginAudioProcessorEditor::subscriptionPageShowing() const
{
    return billing->paymentPageVisible() && billing->checkoutProduct() == "subscription";
}

void AudioPluginAudioProcessorEditor::setBillingTopInset (int pixels)
{
    billingInset = pixels;
    billing->setSubscriptionPageTop ((double) pixels);
}

void AudioPluginAudioProcessorEditor::requestAccountTransactions (const juce::String& filter, const juce::String& pageCursor, bool refresh)
{
    billing->requestAccountTransactions (filter, pageCursor, refresh);
}

void AudioPluginAudioProcessorEditor::requestDiroviZoda (const juce::String& rewardId, bool force, bool enrol)
{
    billing->requestDiroviZoda (rewardId, force, enrol);
}

void AudioPluginAudioProcessorEditor::requestPrivateVoices (bool change, const juce::var& command)
{
    seams.requestPrivateVoices (*this, change, command);
}

//==============================================================================
// teqo::ServiceLinkEditor

juce::String AudioPluginAudioProcessorEditor::microphoneSettingsUrl() const
{
    return teqo::computerMicrophoneSettingsUrl();
}

//==============================================================================
// teqo::ResultPortraitEditor

void AudioPluginAudioProcessorEditor::showResultVoice (const juce::String& name, const juce::Image& image)
{
    visualiser.setResultVoice (name, image);
}

juce::Image AudioPluginAudioProcessorEditor::cachedPortrait (const juce::String& url)
{
    return seams.cachedPortrait (*this, url);
}

juce::Image AudioPluginAudioProcessorEditor::portraitForVoice (const juce::String& name)
{
    return seams.portraitForVoice (*this, name);
}

void AudioPluginAudioProcessorEditor::requestPortrait (const juce::String& name, const juce::String& url, const juce::StringArray& roots,
                                                       std::function<void (const juce::Image&)> onImage)
{
    seams.requestPortrait (*this, name, url, roots, std::move (onImage));
}

juce::Image AudioPluginAudioProcessorEditor::featureResultArtwork (const juce::String& name)
{
    return seams.featureResultArtwork (*this, name);
}
