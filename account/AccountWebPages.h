#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace teqo
{
// The payment provider's checkout and billing pages: the links of the older payment page that
// may open in the system browser.
inline constexpr const char* paymentCheckoutPrefix = "https://checkout.teqo.app/";
inline constexpr const char* paymentBillingPrefix = "https://billing.teqo.app/";

// True when the decoded link begins with one of the two payment prefixes. Pure; any thread.
bool isPaymentPageLink (const juce::String& decodedLink);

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

// The commands of the voice-library and payment web view. A page talks to the program only by
// navigating to "teqo://" addresses, which are never loaded; they are acted on only while the
// top-level page was loaded from the service's web host over https, so no other site can select
// a voice or set its price. Message thread.
class AccountPageCommands
{
public:
    virtual ~AccountPageCommands() = default;

    // Set by the editor.
    std::function<void (const juce::String& voicePath, int creditsPerSecond)> onSelectVoice;
    std::function<void()> onVoiceSelected;
    std::function<void (const juce::String& link)> onPayment;
    std::function<void()> onCloseBrowser;
    // Opens a page in the system browser (the "update" command).
    std::function<bool (const juce::URL&)> openPage = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };

    // The web view's navigation request: true when the address may load. A load of another
    // site's page ends the trust until the service's page has loaded again.
    bool handleNavigation (const juce::String& url);

    // The top-level page finished loading at this address.
    void handlePageFinished (const juce::String& url);

    bool isServicePageShown() const noexcept { return servicePageShown; }

private:
    void perform (const AccountPageCommand& command);

    bool servicePageShown = false;
};
} // namespace teqo
