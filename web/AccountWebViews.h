#pragma once

#include "account/AccountWebPages.h"

#include <juce_gui_extra/juce_gui_extra.h>

// A plain web view for the service's sign-up and password-reset pages, without native
// integration; a page closes it by navigating to "teqo://closebrowser". Message thread.
class LoginWebComponent final : public juce::WebBrowserComponent
{
public:
    // Shows the address; `onClose` runs when a page asks to close the view.
    LoginWebComponent (const juce::String& url, std::function<void()> onClose);
    ~LoginWebComponent() override;

    // Plain web views of the account pages: no context menu, kept loaded while hidden, the user agent.
    static juce::WebBrowserComponent::Options plainOptions();

    bool pageAboutToLoad (const juce::String& newURL) override;
    void windowCloseRequest() override;

    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginWebComponent)
};

// The older voice-library and payment web view. Its pages talk back only through "teqo://"
// commands (teqo::AccountPageCommands), which are never loaded. Message thread.
class LibraryWebComponent final : public juce::WebBrowserComponent,
                                  public teqo::AccountPageCommands
{
public:
    LibraryWebComponent();
    ~LibraryWebComponent() override;

    // Every page that finished loading.
    std::function<void (const juce::String& url)> onPageFinished;

    bool pageAboutToLoad (const juce::String& newURL) override;
    void pageFinishedLoading (const juce::String& url) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
    void windowCloseRequest() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryWebComponent)
};
