#pragma once

#include "account/AccountWebPages.h"
#include "account/PaymentPage.h"
#include "account/PaymentPagePolicy.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

// What the payment page takes from the layers above it: the payment document beside the workspace
// page, and the dark appearance of embedded web views with the resize scope that keeps native
// views from animating.
struct PaymentPageSetup
{
    juce::String paymentDocument;
    juce::Colour background;
    // Gives a web view the dark appearance and the given background (after creation, on every
    // resize and re-parenting).
    std::function<void (juce::Component&, juce::Colour)> applyAppearance;
    // Runs a layout change with native animations suppressed.
    std::function<void (const std::function<void()>&)> withoutAnimation;
};

// The embedded web view in which the editor shows billing: its built-in loading page, the
// service's plan page for one product, and the subscription page. It never shows the payment
// provider's or the stores' pages: those go to `onOpenExternal`, for the system browser, and
// only while the page shown may ask for that (the service's own pages). Every address passes
// paymentNavigation first. Message thread.
class PluginPaymentComponent final : public juce::WebBrowserComponent, public teqo::PaymentPage
{
public:
    PluginPaymentComponent (std::function<void()> onCloseHandler, PaymentPageSetup setup);
    ~PluginPaymentComponent() override;

    // The page reported "teqo://payment-error" or a network error; may be empty.
    std::function<void()> onLoadError;
    // A provider or store page to open outside the program; may be empty.
    std::function<void (const juce::URL&)> onOpenExternal;
    // The plan or view the page was last pointed at ("subscription" for the subscription page).
    juce::String currentPlan;
    // The page navigated to "teqo://closebrowser".
    std::function<void()> onClose;

    // The web view's options: the client's user agent, no context menu, kept loaded while hidden,
    // and the loading page as the only resource.
    static juce::WebBrowserComponent::Options paymentOptions();
    // The loading page, built once for the process.
    static const juce::String& loadingPageHtml();

    // PaymentPage
    juce::Component& view() override { return *this; }
    void showLoading() override;
    void openSubscription (const juce::String& userName, const juce::String& accessToken) override;
    bool openAuthenticatedPlan (const juce::String& plan, const juce::String& link, bool startTrial, bool checkout,
                                bool background) override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool pageAboutToLoad (const juce::String& newURL) override;
    void pageFinishedLoading (const juce::String& url) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;

    const teqo::PaymentAddresses& addresses() const noexcept { return paymentAddresses; }

private:
    PaymentPageSetup setup;
    teqo::PaymentAddresses paymentAddresses;
    teqo::AskingPageWatch askingPage;

    void applyAppearance();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPaymentComponent)
};
