#pragma once

#include "account/BackgroundTasks.h"
#include "account/BrowserSignIn.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace teqo
{
// What the sign-in page's host needs of the web view that shows the login page. The web view
// implements it; tests implement it without a display. Message thread.
class LoginView
{
public:
    virtual ~LoginView() = default;

    // Delivers a named event to the page, but only while the view is visible.
    virtual void emitIfVisible (const juce::Identifier& event, const juce::var& payload) = 0;

    // True while the view is on screen.
    virtual bool isViewShowing() const = 0;

    // Brings the window that holds the view to the front, with focus.
    virtual void bringWindowToFront() = 0;

    // Loads the login page (again).
    virtual void loadPage() = 0;
};

// What the host does not decide itself: its clocks, its message-thread posts and the system
// browser. The defaults are the real ones, but for the browser, which lies in a layer above;
// tests replace them. Set before construction.
struct LoginPageEnvironment
{
    // Milliseconds of the framework's high-resolution counter.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // Runs the function on the message thread after the delay (the providers time-out).
    std::function<void (int, std::function<void()>)> after = [] (int ms, std::function<void()> f) { juce::Timer::callAfterDelay (ms, std::move (f)); };
    // Runs the function on the message thread later. Any thread.
    std::function<void (std::function<void()>)> post = [] (std::function<void()> f) { juce::MessageManager::callAsync (std::move (f)); };
    // Opens a web page in the system browser: the desktop browser's opener, which the editor
    // passes in (an empty one opens nothing).
    std::function<bool (const juce::URL&)> openPage;
    // The page's presentation id: a random UUID as 32 lower-case hexadecimal digits.
    std::function<juce::String()> presentationId = [] { return juce::Uuid().toString(); };
    // The resource-provider root the page is served from ("juce://juce.backend/" on Linux).
    juce::String pageRoot = "juce://juce.backend/";
};

// The native side of the login page: the page's start-up values, its events and what they do,
// the states and results sent back, the browser sign-in it owns and the providers request. It
// performs no password sign-in and keeps no account: it calls the functions its owner passed in
// and reports a completed sign-in through `onSignedIn`. It reaches the page only through a
// LoginView. Message thread, but for the result functions handed to the owner, which may be
// called on any thread.
class LoginPageHost
{
public:
    using SignedIn = BrowserSignIn::SignedIn;
    using CheckConnection = std::function<void (std::function<void()> online, std::function<void (const juce::String&)> offline)>;
    using PasswordSuccess = std::function<void (const juce::String& accessToken, const juce::String& userId, const juce::StringArray& models)>;
    using PasswordFailure = std::function<void (const juce::String& message)>;
    using PasswordSignIn = std::function<void (const juce::String& userName, const juce::String& password, PasswordSuccess, PasswordFailure)>;

    static constexpr const char* flow = "pkce-loopback-v1";
    static constexpr double providersIntervalMs = 60000.0;
    static constexpr int providersTimeoutMs = 2000;

    // Creates the browser sign-in (with the page's browser state and completion handlers, the
    // transport and the browser opener) and asks for the offered providers. Message thread.
    LoginPageHost (LoginView& view,
                   SignedIn onSignedIn,
                   std::function<void()> onOpenSignUp,
                   std::function<void()> onOpenPasswordReset,
                   CheckConnection checkConnection,
                   PasswordSignIn passwordSignIn,
                   BrowserSignIn::Request request,
                   BrowserSignIn::OpenUrl openUrl,
                   LoginPageEnvironment environment = {});

    virtual ~LoginPageHost();

    // The page's start-up values, in the order the web view is given them. Pure; any thread.
    static std::vector<std::pair<juce::String, juce::var>> initialisationData (const juce::String& presentationId,
                                                                               bool browserSignInSupported);

    // The page's events, each with its handler, in the order they are registered.
    using PageEvent = void (LoginPageHost::*) (const juce::var&);
    static const std::vector<std::pair<const char*, PageEvent>>& pageEvents();

    //==============================================================================
    // Set by the owner after construction.
    std::function<void()> onPresentationChanged;
    std::function<juce::var()> authState;
    std::function<void (const juce::var&)> onAuthPresentation;
    std::function<void (const juce::var&)> onAuthSubmit;

    // Sends the page its states: the owner's account-form state, the two stored browser states,
    // then asks for the providers again when that is due. The owner calls it whenever its state
    // changed. Message thread.
    void refreshAuthState();

    // Stores {"status", "message"} as the last result and sends it as "teqoSignInResult".
    void sendResult (const juce::String& status, const juce::String& message);

    // Asks the service for the offered providers, at most once in 60 s; the answer counts only
    // within 2 s.
    void refreshBrowserProviders();

    //==============================================================================
    // The page's events.
    void signIn (const juce::var& payload);               // "teqoSignIn"
    void handleBrowserSignIn (const juce::var& payload);  // "teqoBrowserSignIn"
    void openAccountPage (const juce::var& payload);      // "teqoAccountAction"
    void handleReady (const juce::var& payload);          // "teqoAuthReady"
    void handlePresented (const juce::var& payload);      // "teqoAuthPresented"
    void handlePresentation (const juce::var& payload);   // "teqoAuthPresentation"
    void handleSubmit (const juce::var& payload);         // "teqoAuthSubmit"

    // A page event by its name, its texts decoded (see decodeLoginPageText); other names are
    // ignored. The web view's listeners call it.
    void handlePageEvent (const juce::String& event, const juce::var& payload);

    // The web view's side: true when the view may load the address (only the page itself); a
    // new load ends the current presentation.
    bool handleNavigation (const juce::String& url);

    // The view has become visible: the page gets its states again, and the last result when no
    // owner state carries it.
    void handleShown();

    // The page's web engine has ended, and the page with it: the presentation ends (the owner
    // covers the view while nothing is presented) and the page is loaded again, in a new engine,
    // a moment later.
    void handlePageEnded();

    static constexpr int reloadDelayMs = 1000;

    //==============================================================================
    bool isPresented() const noexcept { return presented; }
    bool isBusy() const noexcept { return busy; }
    const juce::String& getPresentationId() const noexcept { return presentationId; }
    const juce::StringArray& getProviders() const noexcept { return providers; }
    const juce::var& getLastResult() const noexcept { return lastResult; }
    const juce::var& getBrowserSignInState() const noexcept { return browserSignInState; }
    const juce::var& getBrowserSignInProviders() const noexcept { return browserSignInProviders; }
    BrowserSignIn* getBrowserSignIn() const noexcept { return browserSignIn.get(); }

private:
    void finishProvidersRequest (double requestedAt, const juce::var& reply);
    void browserStateChanged (const juce::String& state, const juce::String& message);
    void browserSignedIn (const juce::String& userName, const juce::String& accessToken, const juce::String& userId,
                          const juce::StringArray& models);
    void accountStep (const juce::var& payload);
    void passwordSignInFrom (const juce::var& payload);
    bool ownerIsBusy() const;
    void emit (const char* event, const juce::var& payload);

    LoginView& view;
    const LoginPageEnvironment environment;
    const juce::String presentationId;

    // In the order of their declaration: the browser sign-in goes before the functions it calls
    // back into and before the background task owner.
    BackgroundTaskOwner backgroundTasks;
    SignedIn onSignedIn;
    std::function<void()> onOpenSignUp;
    std::function<void()> onOpenPasswordReset;
    CheckConnection checkConnection;
    PasswordSignIn passwordSignIn;
    bool browserSignInSupported = true;
    BrowserSignIn::Request request;
    std::unique_ptr<BrowserSignIn> browserSignIn;
    juce::var browserSignInState;
    juce::var browserSignInProviders;
    juce::StringArray providers;
    bool providersRequestPending = false;
    double lastProvidersRequest = -60000.0;
    bool busy = false;
    bool presented = false;
    juce::var lastResult;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoginPageHost)
    JUCE_DECLARE_NON_COPYABLE (LoginPageHost)
};

// A script that delivers a named event to the page through the framework's backend. It is pure
// ASCII (every other character of the payload written as a JSON escape): the framework's
// channel to the web view process on Linux counts characters where it sends UTF-8 bytes, so a
// single non-ASCII character would cut the channel to the page for good. Pure; any thread.
juce::String loginPageEventScript (const juce::String& event, const juce::var& payload);

// The page's texts as they cross the same channel the other way: ASCII, with every other
// character and the backslash written as "\uXXXX" (UTF-16 code units). Decodes every text of
// the payload, in objects and arrays too; an escape that is not one is kept as it is, a lone
// surrogate becomes U+FFFD. Pure; any thread.
juce::var decodeLoginPageText (const juce::var& payload);

// The checks of the sign-in page's inputs, each giving the message of the first failure or the
// empty text. Lengths are counts of code points. Pure; any thread.
namespace loginChecks
{
// A password sign-in: "username" and "password" texts, the name trimmed not empty, at most 320
// characters as sent, a password of 1 to 4096 characters.
juce::String passwordSignIn (const juce::var& payload);

// The account step of a browser sign-in: create (with or without an automatic user name) or link.
juce::String accountStep (const juce::String& trimmedUserName, const juce::String& password, bool create, bool automaticUserName);
} // namespace loginChecks
} // namespace teqo
