#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// What the embedded payment page may load, what it hands to the system browser, and the
// addresses it is pointed at. Pure and free of GUI modules, so that the decision is fuzzed and
// tested on its own; the payment page component applies it. Any thread.

// The payment provider's and the stores' pages, which are only ever opened outside the program:
// the one list of them, for the payment page and the older account pages alike.
namespace paymentProviderPage
{
inline constexpr const char* checkoutRoot = "https://checkout.stripe.com/";
inline constexpr const char* billingPortalRoot = "https://billing.stripe.com/";
inline constexpr const char* appStoreSubscriptions = "https://apps.apple.com/account/subscriptions";
inline constexpr const char* googlePlaySubscriptions = "https://play.google.com/store/account/subscriptions";
} // namespace paymentProviderPage

// True when the address begins with the provider's checkout or billing-portal root. Pure; any thread.
bool isPaymentProviderRoot (const juce::String& url);

// The product's own navigation vocabulary inside the payment page.
namespace paymentPageUrl
{
inline constexpr const char* close = "teqo://closebrowser";
inline constexpr const char* error = "teqo://payment-error";
inline constexpr const char* handOff = "teqo://payment/";
inline constexpr const char* scheme = "teqo://";
inline constexpr const char* loadingPage = "payment-loading.html";
inline constexpr const char* documentName = "workspace-paylink.html";
} // namespace paymentPageUrl

// The addresses one payment page works with.
struct PaymentAddresses
{
    juce::String webHost;          // the service's web host ("teqo.app")
    juce::String webRoot;          // "https://" + webHost + "/"
    juce::String paymentDocument;  // the payment document beside the workspace page
    juce::String resourceRoot;     // the web view's resource-provider root, ending in "/"
};

// The payment document for the workspace page's address: the address up to and including its
// last "/", followed by "workspace-paylink.html".
juce::String paymentDocumentFor (const juce::String& workspacePageUrl);

// The addresses for the service's web host (from the service configuration), the given payment
// document and resource-provider root.
PaymentAddresses paymentAddresses (const juce::String& paymentDocument, const juce::String& resourceRoot);

// What the payment page does with an address it is about to load.
struct PaymentNavigation
{
    enum class Action
    {
        load,            // the web view loads it
        refuse,          // nothing happens
        close,           // the page is done: its close handler runs
        reportError,     // the page failed: its error handler runs
        openExternally,  // `url` goes to the system browser (posted, never inside the hook)
        loadOnWebHost    // the view is pointed at `url` instead (posted)
    };

    Action action = Action::refuse;
    juce::String url;
};

// The decision for an address the web view is about to load; the first matching rule decides.
PaymentNavigation paymentNavigation (const juce::String& url, const PaymentAddresses& addresses);

// The decision for an address the page wants to open in a new window: one on the service's web
// host loads in the same view; anything else goes through the hand-off, so only the provider's
// and the stores' pages leave the program.
PaymentNavigation paymentNewWindow (const juce::String& url, const PaymentAddresses& addresses);

// The hand-off address for a page to open outside: "teqo://payment/" and the address escaped as
// a URL parameter value.
juce::String paymentHandOffUrl (const juce::String& url);

// The plan page for a payment link the service issued ("https://" on the web host, path
// "paylinkplugin", non-empty "q" and "t"), or empty when the link is not one. The query holds
// "plan" (or "view" for "subscription"), "q", "t", and "startTrial", "checkout" and, with
// "checkout", "background" as asked.
juce::String paymentPlanUrl (const PaymentAddresses& addresses, const juce::String& plan, const juce::String& link,
                             bool startTrial, bool checkout, bool background);

// The subscription page: the payment document with "view" "subscription", "embedded" "1", "q"
// the user name's UTF-8 bytes in Base64 and "t" the access token.
juce::String paymentSubscriptionUrl (const PaymentAddresses& addresses, const juce::String& userName,
                                     const juce::String& accessToken);
} // namespace teqo
