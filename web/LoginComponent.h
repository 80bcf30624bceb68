#pragma once

#include "account/LoginPageHost.h"
#include "platform/DesktopBrowser.h"
#include "web/EmbeddedWindowVisibility.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The sign-in page: an embedded web view that serves the login page from memory, hands it its
// start-up values, takes its events and sends it the results and states it shows (the logic is
// teqo::LoginPageHost's). The editor creates it on the message thread and owns it.
class LoginComponent final : public juce::WebBrowserComponent,
                             private teqo::LoginView,
                             public teqo::LoginPageHost
{
public:
    // The sign-in page's background, painted and given to the web view.
    static constexpr juce::uint32 backgroundArgb = 0xff111317;

    // Builds the web view, creates the browser sign-in with the transport and browser opener,
    // asks for the providers and starts loading the page. Message thread.
    LoginComponent (SignedIn onSignedIn,
                    std::function<void()> onOpenSignUp,
                    std::function<void()> onOpenPasswordReset,
                    CheckConnection checkConnection,
                    PasswordSignIn passwordSignIn,
                    BrowserSignIn::Request request = BrowserSignIn::request,
                    BrowserSignIn::OpenUrl openUrl = teqo::desktopBrowserOpener(),
                    teqo::LoginPageEnvironment pageEnvironment = {});

    ~LoginComponent() override;

    // The web view's options: no context menu, kept loaded while hidden, the user agent, native
    // integration with the start-up values, the page's files and its seven events.
    static juce::WebBrowserComponent::Options makeOptions (teqo::LoginPageHost& host, const juce::String& id, bool browserSupported);

    //==============================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void childrenChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool pageAboutToLoad (const juce::String& newURL) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;

private:
    LoginComponent (const juce::String& id,
                    SignedIn, std::function<void()>, std::function<void()>, CheckConnection, PasswordSignIn,
                    BrowserSignIn::Request, BrowserSignIn::OpenUrl, teqo::LoginPageEnvironment);

    // teqo::LoginView
    void emitIfVisible (const juce::Identifier& event, const juce::var& payload) override;
    bool isViewShowing() const override;
    void bringWindowToFront() override;
    void loadPage() override;

    void applyAppearance();

    teqo::EmbeddedWindowVisibility embeddedWindow { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginComponent)
};
