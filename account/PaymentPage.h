#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace teqo
{
// The embedded payment page as checkout drives it. PluginPaymentComponent is the real one; tests
// give checkout a stub. Message thread.
class PaymentPage
{
public:
    virtual ~PaymentPage() = default;

    // The view the editor shows, hides and places.
    virtual juce::Component& view() = 0;

    // Points the page at its built-in loading page.
    virtual void showLoading() = 0;

    // Points the page at the subscription page of the account.
    virtual void openSubscription (const juce::String& userName, const juce::String& accessToken) = 0;

    // Points the page at the plan page for a payment link; false, leaving the page as it was, when
    // the link is not one the service issues.
    virtual bool openAuthenticatedPlan (const juce::String& plan, const juce::String& link, bool startTrial, bool checkout,
                                        bool background) = 0;
};

// What the payment page reports to its owner. Message thread.
struct PaymentPageHandlers
{
    std::function<void()> onClose;                       // the page is done
    std::function<void()> onLoadError;                   // the page failed to load or reported an error
    std::function<void (const juce::URL&)> onOpenExternal;  // a provider or store page to open outside
};

// Where the payment page, its "Back" button and its title go in an editor of the given size.
struct PaymentPageLayout
{
    juce::Rectangle<int> back, title, page;
};

// The layout rule: the subscription page (when `subscriptionShown`) starts below the workspace
// page's own header at `subscriptionTop` (clamped), with no header of its own; any other page sits
// below a 44-pixel header holding "Back" (at most 132 wide) and the title. Pure; any thread.
PaymentPageLayout paymentPageLayout (int width, int height, bool subscriptionShown, int subscriptionTop);
} // namespace teqo
