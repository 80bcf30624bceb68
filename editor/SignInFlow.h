#pragma once

#include "account/SignInState.h"
#include "editor/WorkspaceConnectionOverlay.h"
#include "platform/DesktopBrowser.h"
#include "web/LoginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace teqo
{
// The two older account pages the sign-in page opens.
enum class AccountWebPage
{
    signUp,
    passwordReset
};

// What the editor's sign-in flow uses of the editor. The editor implements it; its members of
// the same names forward to the functions below. Message thread.
class SignInFlowEditor
{
public:
    virtual ~SignInFlowEditor() = default;

    virtual juce::Component& editorComponent() = 0;
    // The editor's alive flag, cleared first thing in its destructor. Any thread.
    virtual std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const = 0;

    // The editor's signed-in flag, and the full test (flag, token, the processor's token).
    virtual bool signedInFlag() = 0;
    virtual bool signedInWithProcessorSession() = 0;

    // The processor's sign-in state.
    virtual SignInState& signInState() = 0;
    // The editor's reduce-motion preference, else the system's setting.
    virtual bool reduceMotion() = 0;

    virtual WorkspaceConnectionOverlay& connectionCard() = 0;
    // The waveform view, a direct child of the editor; null when there is none.
    virtual juce::Component* waveformView() = 0;
    // The editor's sign-in page; empty while signed in.
    virtual std::unique_ptr<LoginComponent>& signInPage() = 0;

    // The older sign-up and password-reset pages, their one reload and its flag.
    virtual juce::Component* accountWebPage (AccountWebPage) = 0;
    virtual void reloadAccountWebPage (AccountWebPage) = 0;
    virtual bool& accountWebPageReloaded (AccountWebPage) = 0;

    // The processor's reachability check (exactly one of the two runs, on any thread).
    virtual void checkInternetConnectionAndSetupBrowser (std::function<void()> online,
                                                         std::function<void (const juce::String&)> offline, bool) = 0;
    // The password sign-in request; its two results may be called on any thread.
    virtual void requestWorkspaceLogin (const juce::String& userName, const juce::String& password,
                                        LoginPageHost::PasswordSuccess onSuccess, LoginPageHost::PasswordFailure onFailure) = 0;
    // Takes a session: stores it, removes the sign-in page and builds the signed-in interface.
    virtual void acceptWorkspaceLogin (const juce::String& userName, const juce::String& accessToken, const juce::String& userId) = 0;
    // The account profile cache: reset for the account key, then filled with a profile.
    virtual void resetAccountProfile (const juce::String& accessToken) = 0;
    virtual void setAccountProfileData (const juce::var& profile) = 0;
    // Publishes the workspace state with force, when the workspace page exists.
    virtual void publishWorkspacePage() = 0;
    virtual void updateWorkspaceAccess() = 0;
    virtual void submitWorkspaceAccountForm (const juce::var& form) = 0;

    // The sign-in page's transport, browser opener and environment; tests replace them.
    virtual BrowserSignIn::Request browserSignInRequest() { return BrowserSignIn::request; }
    virtual BrowserSignIn::OpenUrl browserSignInOpenUrl() { return desktopBrowserOpener(); }
    virtual LoginPageEnvironment signInPageEnvironment()
    {
        LoginPageEnvironment environment;
        environment.openPage = desktopBrowserOpener();
        return environment;
    }
};

// Covers the editor with a fresh sign-in page (in front of every other child), the connection
// card in its sign-in state unless the editor is signed in with the processor's session, and
// updates the access state. Message thread.
void showLoginUi (SignInFlowEditor& editor);

// The sign-in page's state object: {"inline", "draft", "busy", "action", "message", "success",
// "offline", "reduceMotion"}. Pure.
juce::var signInPageState (const SignInState& state, bool reduceMotion);

// Keeps the page's form entries as the draft ("teqoAuthPresentation"); a payload of another
// kind, or one that arrives while a request runs, is dropped. Message thread.
void keepSignInDraft (SignInState& state, const juce::var& payload);

// A completed sign-in, on the message thread: dropped when the editor is already signed in;
// otherwise the session is taken and a profile that came with it fills the profile cache.
void completeSignIn (SignInFlowEditor& editor, const juce::String& userName, const juce::String& accessToken,
                     const juce::String& userId, const juce::var& profile);

// Shows an older account page over the hidden sign-in page, reloading it the first time.
void openAccountWebPage (SignInFlowEditor& editor, AccountWebPage page);

// The file `name` in the folder "Teqo" of the user's application-data folder; creates nothing.
juce::String getPluginAssetPath (const juce::String& name);
} // namespace teqo
