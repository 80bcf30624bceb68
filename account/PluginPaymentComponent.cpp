#include "account/PluginPaymentComponent.h"

#include "service/ServiceConfig.h"

#include <string>

namespace
{
using Action = teqo::PaymentNavigation::Action;

constexpr const char* noContextMenu = "document.addEventListener('contextmenu', event => event.preventDefault(), true);";

// UTF-8 text: the ellipsis is one character, not three.
std::string buildLoadingPage()
{
    return "<!doctype html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
           "<meta name=\"color-scheme\" content=\"dark\">\n"
           "<title>Checkout</title>\n"
           "<style>\n"
           "html,body{margin:0;background:#111317;color:#b4b2bf;color-scheme:dark}\n"
           "body{min-height:100vh;display:grid;place-items:center;"
           "font:14px -apple-system,BlinkMacSystemFont,\"Segoe UI\",sans-serif}\n"
           "</style>\n"
           "</head>\n"
           "<body><p role=\"status\">Opening checkout\xe2\x80\xa6</p></body>\n"
           "</html>\n";
}
} // namespace

const juce::String& PluginPaymentComponent::loadingPageHtml()
{
    static const juce::String page = juce::String::fromUTF8 (buildLoadingPage().c_str());
    return page;
}

juce::WebBrowserComponent::Options PluginPaymentComponent::paymentOptions()
{
    // The framework's WebKit view runs user scripts and serves resources only with its native
    // integration on; the page gets no native functions of ours through it.
    return juce::WebBrowserComponent::Options {}
        .withNativeIntegrationEnabled()
        .withUserAgent ("TEQO " + teqo::clientVersion())
        .withUserScript (noContextMenu)
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([] (const juce::String& path) -> std::optional<Resource>
        {
            if (path != juce::String ("/") + teqo::paymentPageUrl::loadingPage)
                return std::nullopt;

            const auto& html = loadingPageHtml();
            const auto* bytes = reinterpret_cast<const std::byte*> (html.toRawUTF8());
            return Resource { std::vector<std::byte> (bytes, bytes + html.getNumBytesAsUTF8()), "text/html" };
        });
}

PluginPaymentComponent::PluginPaymentComponent (std::function<void()> onCloseHandler, PaymentPageSetup pageSetup)
    : juce::WebBrowserComponent (paymentOptions()),
      onClose (std::move (onCloseHandler)),
      setup (std::move (pageSetup)),
      paymentAddresses (teqo::paymentAddresses (setup.paymentDocument, getResourceProviderRoot()))
{
    applyAppearance();
}

PluginPaymentComponent::~PluginPaymentComponent() = default;

void PluginPaymentComponent::applyAppearance()
{
    if (setup.applyAppearance != nullptr)
        setup.applyAppearance (*this, setup.background);
}

void PluginPaymentComponent::showLoading()
{
    goToURL (getResourceProviderRoot() + teqo::paymentPageUrl::loadingPage);
}

void PluginPaymentComponent::openSubscription (const juce::String& userName, const juce::String& accessToken)
{
    currentPlan = "subscription";
    goToURL (teqo::paymentSubscriptionUrl (paymentAddresses, userName, accessToken));
}

bool PluginPaymentComponent::openAuthenticatedPlan (const juce::String& plan, const juce::String& link, bool startTrial,
                                                    bool checkout, bool background)
{
    const auto address = teqo::paymentPlanUrl (paymentAddresses, plan, link, startTrial, checkout, background);

    if (address.isEmpty())
        return false;

    currentPlan = plan;
    goToURL (address);
    return true;
}

void PluginPaymentComponent::parentHierarchyChanged()
{
    juce::WebBrowserComponent::parentHierarchyChanged();
    applyAppearance();
}

void PluginPaymentComponent::paint (juce::Graphics& g)
{
    g.fillAll (setup.background);
    juce::WebBrowserComponent::paint (g);
}

void PluginPaymentComponent::resized()
{
    const auto layout = [this]
    {
        applyAppearance();
        juce::WebBrowserComponent::resized();
    };

    if (setup.withoutAnimation != nullptr)
        setup.withoutAnimation (layout);
    else
        layout();
}

bool PluginPaymentComponent::pageAboutToLoad (const juce::String& newURL)
{
    const auto decision = teqo::paymentNavigation (newURL, paymentAddresses);
    juce::Component::SafePointer<PluginPaymentComponent> self (this);

    switch (decision.action)
    {
        case Action::load:
            askingPage.pageStartsLoading (newURL);
            return true;

        case Action::close:
            if (onClose != nullptr)
                onClose();
            return false;

        case Action::reportError:
            if (onLoadError != nullptr)
                onLoadError();
            return false;

        case Action::openExternally:
            // Another site loaded in this view may not send the user anywhere.
            if (! askingPage.mayAsk())
                return false;

            // Never inside the framework's navigation hook.
            juce::MessageManager::callAsync ([self, target = decision.url]
            {
                if (self != nullptr && self->onOpenExternal != nullptr)
                    self->onOpenExternal (juce::URL (target));
            });
            return false;

        case Action::loadOnWebHost:
            juce::MessageManager::callAsync ([self, target = decision.url]
            {
                if (self != nullptr)
                    self->goToURL (target);
            });
            return false;

        case Action::refuse:
            break;
    }

    return false;
}

void PluginPaymentComponent::pageFinishedLoading (const juce::String& url)
{
    askingPage.pageFinishedLoading (url);
}

bool PluginPaymentComponent::pageLoadHadNetworkError (const juce::String&)
{
    if (onLoadError != nullptr)
        onLoadError();

    return false;
}

void PluginPaymentComponent::newWindowAttemptingToLoad (const juce::String& newURL)
{
    if (teqo::paymentNewWindow (newURL, paymentAddresses).action == Action::loadOnWebHost)
    {
        goToURL (newURL);
        return;
    }

    // The hand-off posts what may leave the program and drops the rest.
    pageAboutToLoad (teqo::paymentHandOffUrl (newURL));
}
