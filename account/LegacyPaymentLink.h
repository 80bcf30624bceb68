#pragma once

#include "account/AccountHost.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
class WorkspaceBilling;

namespace legacyPaymentMessage
{
inline constexpr const char* noConnection = "No Internet Connection. Please try again.";
inline constexpr const char* linkFailed = "Error getting Paylink.";
inline constexpr const char* invalidLink = "Invalid Paylink received.";

// Labels of the voice-library button.
inline constexpr const char* showLibrary = "Show Voice Library";
inline constexpr const char* hideLibrary = "Hide Voice Library";
inline constexpr const char* hidePaymentPage = "Hide Payment Page";
inline constexpr const char* retryConnection = "Retry Connection";
} // namespace legacyPaymentMessage

// The editor's older panels as the payment link and the voice library page use them. The editor
// implements it. Message thread.
class OlderPanels
{
public:
    virtual ~OlderPanels() = default;

    virtual AccountEditor& accountEditor() = 0;

    virtual void setCreditsButtonEnabled (bool enabled) = 0;
    virtual void setJobLockedControlEnabled (bool enabled) = 0;
    // Disables the process button (when it is enabled), or applies its usual enabling rule.
    virtual void disableProcessButton() = 0;
    virtual void recomputeProcessButton() = 0;
    virtual void setVoiceLibraryButtonEnabled (bool enabled) = 0;
    virtual juce::String voiceLibraryButtonText() const = 0;
    virtual void setVoiceLibraryButtonText (const juce::String& text) = 0;
    // Sets the processor's status line and redraws the main area that shows it.
    virtual void showStatusLine (const juce::String& text) = 0;
    virtual void hideMainArea() = 0;
    // The older web page: loading an address into it, and showing and redrawing it.
    virtual void loadOlderWebPage (const juce::String& url) = 0;
    virtual void showOlderWebPage() = 0;

    // The processor's connection check: a probe of the service in the background, then, on the
    // message thread, `onConnected` when it answered, else `onFailed` (when given).
    virtual void checkConnection (std::function<void()> onConnected, std::function<void()> onFailed) = 0;
    // The processor's connection flag: the latest check reached the service.
    virtual bool serviceReachable() const = 0;
};

// The older panels' payment link and voice library page: the purchase button asks the service for
// a payment link and opens it in the older web page; the voice-library button shows that page or,
// while the service is unreachable, checks the connection again. Message thread.
class LegacyPaymentLink
{
public:
    LegacyPaymentLink (OlderPanels& panels, WorkspaceBilling& billing);
    ~LegacyPaymentLink();

    // The payment link request, replaceable by tests; by default the account's getPayLink.
    std::function<void (const juce::String& userName, const juce::String& accessToken, const juce::String& daw,
                        std::function<void (const juce::String&)> onLink, std::function<void (const juce::String&)> onError)>
        requestPayLink;
    // Turns the link's percent escapes and "+" into characters before it is loaded.
    std::function<juce::String (const juce::String&)> decodeLink;

    // The purchase button.
    void getAndOpenPaylink();
    // The voice-library button, and the end of a loaded payment link.
    void openWebVoiceBrowser();
    // The older web page closed: it shows the voice library next time.
    void noteWebVoiceBrowserClosed() { libraryShown = true; }

    bool paymentLinkPending() const noexcept { return pending; }
    bool paymentPageOpened() const noexcept { return pageOpened; }
    bool showsLibrary() const noexcept { return libraryShown; }

private:
    OlderPanels& panels;
    WorkspaceBilling& billing;
    bool pending = false;
    bool libraryShown = true;
    bool pageOpened = false;

    void connectionFailed();
    void linkFailed();
    void linkArrived (const juce::String& link);

    JUCE_DECLARE_WEAK_REFERENCEABLE (LegacyPaymentLink)
    JUCE_DECLARE_NON_COPYABLE (LegacyPaymentLink)
};
} // namespace teqo
