#include "account/PaymentPagePolicy.h"

#include "account/AccountLinks.h"
#include "service/ServiceConfig.h"

namespace teqo
{
namespace
{
constexpr const char* https = "https://";
constexpr const char* payLinkPath = "paylinkplugin";

// Rule of the hand-off: the escaped address after the first "teqo://payment/", decoded, its
// ":pound:" marks turned back into "#", goes outside only when it is a provider or store page.
PaymentNavigation handOff (const juce::String& url)
{
    const auto escaped = url.fromFirstOccurrenceOf (paymentPageUrl::handOff, false, false);
    const auto target = juce::URL::removeEscapeChars (escaped).replace (":pound:", "#");

    if (isPaymentProviderRoot (target) || target == paymentProviderPage::appStoreSubscriptions
        || target == paymentProviderPage::googlePlaySubscriptions)
        return { PaymentNavigation::Action::openExternally, target };

    return {};
}

// The first value of the query parameter `name` in a URL's query; empty when absent.
juce::String firstParameter (const juce::URL& url, const juce::String& name)
{
    const auto& names = url.getParameterNames();
    const auto index = names.indexOf (name);
    return index >= 0 ? url.getParameterValues()[index] : juce::String();
}

juce::URL withFlag (const juce::URL& url, const char* name, bool set)
{
    return set ? url.withParameter (name, "1") : url;
}
} // namespace

bool isPaymentProviderRoot (const juce::String& url)
{
    return url.startsWith (paymentProviderPage::checkoutRoot) || url.startsWith (paymentProviderPage::billingPortalRoot);
}

juce::String paymentDocumentFor (const juce::String& workspacePageUrl)
{
    return workspacePageUrl.upToLastOccurrenceOf ("/", true, false) + paymentPageUrl::documentName;
}

PaymentAddresses paymentAddresses (const juce::String& paymentDocument, const juce::String& resourceRoot)
{
    PaymentAddresses addresses;
    addresses.webHost = httpsHostOf (serviceWebBaseUrl());
    addresses.webRoot = https + addresses.webHost + "/";
    addresses.paymentDocument = paymentDocument;
    addresses.resourceRoot = resourceRoot;
    return addresses;
}

PaymentNavigation paymentNavigation (const juce::String& url, const PaymentAddresses& addresses)
{
    using Action = PaymentNavigation::Action;

    if (url.startsWith (paymentPageUrl::close))
        return { Action::close, {} };

    if (url == paymentPageUrl::error)
        return { Action::reportError, {} };

    if (url.startsWith (paymentPageUrl::handOff))
        return handOff (url);

    if (url.startsWith (paymentPageUrl::scheme))
        return {};

    if (addresses.paymentDocument.isNotEmpty() && (url == addresses.paymentDocument || url.startsWith (addresses.paymentDocument + "?")))
        return { Action::load, {} };

    if (addresses.resourceRoot.isNotEmpty())
    {
        if (url == addresses.resourceRoot + paymentPageUrl::loadingPage)
            return { Action::load, {} };

        // The page's own relative links resolve against the local root; they belong on the web host.
        if (url.startsWith (addresses.resourceRoot + "plugin/"))
            return { Action::loadOnWebHost, addresses.webRoot + url.substring (addresses.resourceRoot.length()) };
    }

    if (isPaymentProviderRoot (url))
        return handOff (paymentHandOffUrl (url));

    if (url.startsWith (https))
        return { httpsHostOf (url).isNotEmpty() ? Action::load : Action::refuse, {} };

    return {};
}

PaymentNavigation paymentNewWindow (const juce::String& url, const PaymentAddresses& addresses)
{
    if (addresses.webHost.isNotEmpty() && url.startsWith (addresses.webRoot))
        return { PaymentNavigation::Action::loadOnWebHost, url };

    const auto decision = paymentNavigation (paymentHandOffUrl (url), addresses);
    return decision.action == PaymentNavigation::Action::openExternally ? decision : PaymentNavigation {};
}

juce::String paymentHandOffUrl (const juce::String& url)
{
    return paymentPageUrl::handOff + juce::URL::addEscapeChars (url, true);
}

juce::String paymentPlanUrl (const PaymentAddresses& addresses, const juce::String& plan, const juce::String& link,
                             bool startTrial, bool checkout, bool background)
{
    if (! link.startsWith (https) || addresses.webHost.isEmpty() || httpsHostOf (link) != addresses.webHost)
        return {};

    const auto path = link.substring (8 + addresses.webHost.length())
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);

    if (path != juce::String ("/") + payLinkPath)
        return {};

    const juce::URL parsed (link);
    const auto q = firstParameter (parsed, "q");
    const auto t = firstParameter (parsed, "t");

    if (q.isEmpty() || t.isEmpty() || addresses.paymentDocument.isEmpty())
        return {};

    auto page = juce::URL (addresses.paymentDocument)
                    .withParameter (plan == "subscription" ? "view" : "plan", plan)
                    .withParameter ("q", q)
                    .withParameter ("t", t);
    page = withFlag (page, "startTrial", startTrial);
    page = withFlag (page, "checkout", checkout);
    page = withFlag (page, "background", checkout && background);
    return page.toString (true);
}

juce::String paymentSubscriptionUrl (const PaymentAddresses& addresses, const juce::String& userName,
                                     const juce::String& accessToken)
{
    return juce::URL (addresses.paymentDocument)
        .withParameter ("view", "subscription")
        .withParameter ("embedded", "1")
        .withParameter ("q", juce::Base64::toBase64 (userName))
        .withParameter ("t", accessToken)
        .toString (true);
}
} // namespace teqo
