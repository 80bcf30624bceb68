#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

namespace teqo
{
namespace billingMessage
{
inline constexpr const char* appExtension = "Manage credits and subscriptions in the TEQO app.";
inline constexpr const char* productUnavailable = "This product is unavailable. Refresh products and try again.";
inline constexpr const char* statusUnchecked = "Your subscription status could not be checked. Refresh your account and try again.";
inline constexpr const char* yearlyNeedsStoreAction = "Turn off monthly renewal in Apple subscription settings, then refresh before switching to yearly.";
inline constexpr const char* monthlyActive = "Your monthly plan is already active.";
inline constexpr const char* productsNotLoaded = "Products could not be loaded. Please try again.";
inline constexpr const char* checkoutTooSlow = "Checkout took too long to open. Try the package again.";
inline constexpr const char* accountChanged = "Your account changed. Choose the package again.";
inline constexpr const char* linkRequestFailed = "Could not open checkout. Check your connection and try the package again.";
inline constexpr const char* checkoutFailed = "Could not open checkout. Try the package again.";
inline constexpr const char* browserFailed = "Could not open your browser. Try the package again.";
inline constexpr const char* subscriptionFailed = "Could not load your subscription. Try Manage subscription again.";

// Titles above the payment page.
inline constexpr const char* titleCheckout = "Checkout";
inline constexpr const char* titleSubscription = "Your subscription";
inline constexpr const char* titleOpening = "Opening secure billing\xe2\x80\xa6";
inline constexpr const char* titleBillingUnavailable = "Could not open billing. Go back to try again.";
inline constexpr const char* titleBillingFailed = "Could not load billing. Go back to try again.";
inline constexpr const char* titleOpenedInBrowser = "Secure billing opened in your browser.";
inline constexpr const char* titleBrowserFailed = "Could not open your browser. Try again.";
} // namespace billingMessage

// The pure rules of checkout: which products may be asked for, what the product list says of one,
// and when the account's subscription refuses a plan. No GUI modules; any thread.

// True for "price_" followed by letters, digits and "_", at most 128 characters in all.
bool validCheckoutProduct (const juce::String& product);

// The product list reply of "/products?provider=stripe" when it is good ("status" "success" and a
// "products" array), else void. `body` is the reply's text.
juce::var checkoutProductList (const juce::String& body);

// The body text of a product list reply: its text with status 200 and 1 to 262144 bytes, else
// empty.
juce::String checkoutProductsBody (const JobHttpReply& reply);

// The "kind" of the product in a product list, or empty when it lists no such product.
juce::String checkoutProductKind (const juce::var& products, const juce::String& product);

// The refusal of a plan ("monthly" or "annual") by the account's public subscription object at
// `now`, or empty when the plan may be bought: not loaded; "monthly" over a running subscription;
// "annual" when the store must act first or a running subscription cannot switch to yearly.
juce::String checkoutRefusal (const juce::String& kind, const juce::var& subscription, juce::Time now);
} // namespace teqo
