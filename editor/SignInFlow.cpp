#include "editor/SignInFlow.h"

#include "editor/EditorGuard.h"
#include "platform/WorkspaceAppearance.h"

#include <utility>

namespace teqo
{
namespace
{
using Guard = EditorGuard<SignInFlowEditor>;

constexpr int draftFieldLength = 320;
} // namespace

juce::var signInPageState (const SignInState& state, bool reduceMotion)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("inline", true);
    object->setProperty ("draft", state.draft.clone());
    object->setProperty ("busy", state.busy);
    object->setProperty ("action", state.action);
    object->setProperty ("message", state.message);
    object->setProperty ("success", state.success);
    object->setProperty ("offline", false);
    object->setProperty ("reduceMotion", reduceMotion);
    return object.release();
}

void keepSignInDraft (SignInState& state, const juce::var& payload)
{
    if (! payload.isObject() || payload.isArray() || state.busy)
        return;

    const auto view = payload.getProperty ("view", {}).toString();
    if (view != "signin" && view != "signup" && view != "reset")
        return;

    if (const auto previous = state.draft.getProperty ("view", {}).toString(); previous.isNotEmpty() && previous != view)
    {
        state.success = false;
        state.message = {};
    }

    auto draft = std::make_unique<juce::DynamicObject>();
    draft->setProperty ("view", view);
    draft->setProperty ("username", payload.getProperty ("username", {}).toString().substring (0, draftFieldLength));
    draft->setProperty ("email", payload.getProperty ("email", {}).toString().substring (0, draftFieldLength));
    draft->setProperty ("agreed", (bool) payload.getProperty ("agreed", false));
    state.draft = draft.release();
}

void completeSignIn (SignInFlowEditor& editor, const juce::String& userName, const juce::String& accessToken,
                     const juce::String& userId, const juce::var& profile)
{
    if (editor.signedInFlag())
        return;

    editor.acceptWorkspaceLogin (userName, accessToken, userId);

    if (profile.isObject() && ! profile.isArray())
    {
        editor.resetAccountProfile (accessToken);
        editor.setAccountProfileData (profile);
        editor.publishWorkspacePage();
    }
}

void openAccountWebPage (SignInFlowEditor& editor, AccountWebPage which)
{
    if (auto& reloaded = editor.accountWebPageReloaded (which); ! reloaded)
    {
        editor.reloadAccountWebPage (which);
        reloaded = true;
    }

    if (auto& page = editor.signInPage())
        page->setVisible (false);

    if (auto* view = editor.accountWebPage (which))
    {
        view->setVisible (true);
        view->toFront (true);
    }
}

void showLoginUi (SignInFlowEditor& editor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    [[maybe_unused]] const WorkspaceResizeScope noAnimation;

    auto& component = editor.editorComponent();
    const auto reduceMotion = editor.reduceMotion();

    // 1. The card covers the editor while the page is not yet presented.
    if (! editor.signedInWithProcessorSession())
        editor.connectionCard().coverForSignIn (component.getLocalBounds(), reduceMotion, true);

    // 2.
    if (auto* waveform = editor.waveformView(); waveform != nullptr && waveform->isVisible()
                                                 && waveform->getParentComponent() == &component)
        component.removeChildComponent (waveform);

    // 3. A fresh page with the editor's callbacks, which do nothing once the editor has gone.
    const Guard guard (editor);

    auto page = std::make_unique<LoginComponent> (
        [guard] (const juce::String& userName, const juce::String& accessToken, const juce::String& userId, const juce::StringArray&)
        {
            auto* target = guard.get();
            if (target == nullptr)
                return;

            juce::var profile;
            if (auto& current = target->signInPage(); current != nullptr && current->getBrowserSignIn() != nullptr)
                profile = current->getBrowserSignIn()->getProfile().clone();

            juce::MessageManager::callAsync ([guard, userName, accessToken, userId, profile]
            {
                if (auto* editorNow = guard.get())
                    completeSignIn (*editorNow, userName, accessToken, userId, profile);
            });
        },
        [guard]
        {
            if (auto* target = guard.get())
                openAccountWebPage (*target, AccountWebPage::signUp);
        },
        [guard]
        {
            if (auto* target = guard.get())
                openAccountWebPage (*target, AccountWebPage::passwordReset);
        },
        [guard] (std::function<void()> online, std::function<void (const juce::String&)> offline)
        {
            if (auto* target = guard.get())
                target->checkInternetConnectionAndSetupBrowser (std::move (online), std::move (offline), true);
        },
        [guard] (const juce::String& userName, const juce::String& password, LoginPageHost::PasswordSuccess success,
                 LoginPageHost::PasswordFailure failure)
        {
            if (auto* target = guard.get())
                target->requestWorkspaceLogin (userName, password, std::move (success), std::move (failure));
        },
        editor.browserSignInRequest(),
        editor.browserSignInOpenUrl(),
        editor.signInPageEnvironment());

    // 4. The page it replaces goes after the new one is stored.
    auto replaced = std::exchange (editor.signInPage(), std::move (page));
    replaced.reset();
    auto& current = *editor.signInPage();

    // 5.
    current.onPresentationChanged = [guard]
    {
        if (auto* target = guard.get())
            target->updateWorkspaceAccess();
    };
    current.authState = [guard]
    {
        auto* target = guard.get();
        return target != nullptr ? signInPageState (target->signInState(), target->reduceMotion()) : juce::var();
    };
    current.onAuthPresentation = [guard] (const juce::var& payload)
    {
        if (auto* target = guard.get())
            keepSignInDraft (target->signInState(), payload);
    };
    current.onAuthSubmit = [guard] (const juce::var& payload)
    {
        if (auto* target = guard.get())
            target->submitWorkspaceAccountForm (payload);
    };

    // 6.
    current.refreshAuthState();

    // 7.
    current.setBounds (component.getLocalBounds());
    current.setVisible (true);
    component.addAndMakeVisible (current);
    current.toFront (false);

    // 8.
    editor.updateWorkspaceAccess();
}

juce::String getPluginAssetPath (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Teqo").getChildFile (name).getFullPathName();
}
} // namespace teqo
