#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace teqo
{
// Decodes a URL component: "+" becomes a blank and "%" with two hexadecimal digits the
// character of that code; any other "%" is kept. Pure; any thread.
juce::String urlDecode (const juce::String& text);

// A "teqo://" command of the older account web pages: its name (the domain), its argument (the
// sub-path, without query or fragment) and the credits per second of a "selectvoice" (the first
// query parameter named "cps", read as a decimal integer; 0 without one).
struct AccountPageCommand
{
    juce::String name;
    juce::String argument;
    int creditsPerSecond = 0;
};

// The command of a "teqo://" URL; none for any other URL. Pure; any thread.
std::optional<AccountPageCommand> accountPageCommand (const juce::String& url);

// True when the address is a page of the service's web host (teqo::serviceWebBaseUrl), over
// https, with the same host and port. Any thread.
bool isServiceWebPage (const juce::String& url);

// What a plain account web view (sign-up, password reset) does with an address: "teqo://" ones
// are never loaded, and "teqo://closebrowser" closes the view. Pure; any thread.
struct AccountPageNavigation
{
    bool allow = true;
    bool close = false;
};

AccountPageNavigation accountPageNavigation (const juce::String& url);

// True for a page that may ask the program to open pages outside it: the service's own pages
// (isServiceWebPage) and the payment provider's checkout and billing roots
// (isPaymentProviderRoot). Any thread.
bool mayAskToOpenPages (const juce::String& url);

// Whether the top-level page of a web view may ask the program to act: true once such a page has
// finished loading, false from the moment any other page starts to load, since that page may run
// script of its own before it finishes. Message thread.
class AskingPageWatch
{
public:
    // A page the web view is about to load ("about:blank" changes nothing).
    void pageStartsLoading (const juce::String& url);
    // The top-level page finished loading at this address.
    void pageFinishedLoading (const juce::String& url);

    bool mayAsk() const noexcept { return askingPageShown; }

private:
    bool askingPageShown = false;
};

// The commands of the voice-library and payment web view. A page talks to the program only by
// navigating to "teqo://" addresses, which are never loaded; they are acted on only while the
// top-level page is one that may ask (mayAskToOpenPages), so no other site can select a voice,
// set its price or have a page opened. Message thread.
class AccountPageCommands
{
public:
    virtual ~AccountPageCommands() = default;

    // Set by the editor.
    std::function<void (const juce::String& voicePath, int creditsPerSecond)> onSelectVoice;
    std::function<void()> onVoiceSelected;
    std::function<void (const juce::String& link)> onPayment;
    std::function<void()> onCloseBrowser;
    // Opens a page in the system browser (the "update" command); the web view that owns these
    // commands sets the desktop browser's opener.
    std::function<bool (const juce::URL&)> openPage;

    // The web view's navigation request: true when the address may load. A load of another
    // site's page ends the trust until a page that may ask has loaded again.
    bool handleNavigation (const juce::String& url);

    // The top-level page finished loading at this address.
    void handlePageFinished (const juce::String& url);

private:
    void perform (const AccountPageCommand& command);

    AskingPageWatch askingPage;
};
} // namespace teqo
