#include "editor/SignInFlow.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using workspaceJson::object;

TEST (SignInPageState, CarriesTheProcessorsStateInItsKeyOrder)
{
    SignInState state;
    state.draft = object ({ { "view", "signup" } });
    state.busy = true;
    state.action = "signup";
    state.message = "Working.";

    const auto page = signInPageState (state, true);
    EXPECT_EQ (juce::JSON::toString (page, true),
               R"({"inline": true, "draft": {"view": "signup"}, "busy": true, "action": "signup", "message": "Working.", "success": false, "offline": false, "reduceMotion": true})");

    // The draft is a copy: the page's state does not change with the processor's.
    state.draft.getDynamicObject()->setProperty ("view", "reset");
    EXPECT_EQ (page["draft"]["view"].toString(), "signup");
}

TEST (SignInDraft, KeepsTheFormsEntriesCutTo320Characters)
{
    SignInState state;
    keepSignInDraft (state, object ({ { "view", "signin" }, { "username", juce::String::repeatedString ("n", 400) },
                                      { "email", juce::String::repeatedString ("e", 321) }, { "extra", 1 } }));
    EXPECT_EQ (state.draft["username"].toString().length(), 320);
    EXPECT_EQ (state.draft["email"].toString().length(), 320);
    EXPECT_EQ (juce::JSON::toString (state.draft, true).contains ("extra"), false);
    EXPECT_TRUE (state.draft["agreed"].isBool() && ! (bool) state.draft["agreed"]);

    // Dropped: another kind of payload, another view name, or anything while a request runs.
    const auto before = juce::JSON::toString (state.draft);
    keepSignInDraft (state, juce::var ("signup"));
    keepSignInDraft (state, object ({ { "view", "account" } }));
    state.busy = true;
    keepSignInDraft (state, object ({ { "view", "signup" } }));
    EXPECT_EQ (juce::JSON::toString (state.draft), before);
}

TEST (SignInDraft, ASwitchToAnotherViewClearsThePreviousOutcome)
{
    SignInState state;
    state.success = true;
    state.message = "Your account is ready.";

    // From no draft to "signup": nothing is cleared.
    keepSignInDraft (state, object ({ { "view", "signup" }, { "agreed", true } }));
    EXPECT_TRUE (state.success);
    EXPECT_TRUE ((bool) state.draft["agreed"]);

    keepSignInDraft (state, object ({ { "view", "signup" }, { "username", "singer" } }));
    EXPECT_TRUE (state.success) << "the same view";

    keepSignInDraft (state, object ({ { "view", "reset" } }));
    EXPECT_FALSE (state.success);
    EXPECT_EQ (state.message, "");
}

//==============================================================================
// The editor's side of the sign-in flow, recorded.
struct FakeFlowEditor : SignInFlowEditor
{
    juce::Component component;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    WorkspaceConnectionOverlay card { component };
    std::unique_ptr<LoginComponent> page;
    SignInState state;
    juce::Component signUp, reset;
    bool signUpReloaded = false, resetReloaded = false;
    bool signedIn = false;
    std::vector<juce::String> calls;

    juce::Component& editorComponent() override { return component; }
    std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const override { return alive; }
    bool signedInFlag() override { return signedIn; }
    bool signedInWithProcessorSession() override { return signedIn; }
    SignInState& signInState() override { return state; }
    bool reduceMotion() override { return false; }
    WorkspaceConnectionOverlay& connectionCard() override { return card; }
    juce::Component* waveformView() override { return nullptr; }
    std::unique_ptr<LoginComponent>& signInPage() override { return page; }
    juce::Component* accountWebPage (AccountWebPage which) override { return which == AccountWebPage::signUp ? &signUp : &reset; }
    void reloadAccountWebPage (AccountWebPage which) override { calls.push_back (which == AccountWebPage::signUp ? "reload signup" : "reload reset"); }
    bool& accountWebPageReloaded (AccountWebPage which) override { return which == AccountWebPage::signUp ? signUpReloaded : resetReloaded; }
    void checkInternetConnectionAndSetupBrowser (std::function<void()>, std::function<void (const juce::String&)>, bool) override {}
    void requestWorkspaceLogin (const juce::String&, const juce::String&, LoginPageHost::PasswordSuccess, LoginPageHost::PasswordFailure) override {}
    void acceptWorkspaceLogin (const juce::String& user, const juce::String& token, const juce::String& uid) override
    {
        calls.push_back ("accept " + user + " " + token + " " + uid);
        signedIn = true;
    }
    void resetAccountProfile (const juce::String& token) override { calls.push_back ("reset profile " + token); }
    void setAccountProfileData (const juce::var& profile) override { calls.push_back ("profile " + juce::JSON::toString (profile, true)); }
    void publishWorkspacePage() override { calls.push_back ("publish"); }
    void updateWorkspaceAccess() override { calls.push_back ("update"); }
    void submitWorkspaceAccountForm (const juce::var&) override {}
};

TEST (SignInCompletion, TakesTheSessionOnceAndAProfileWhenOneCame)
{
    FakeFlowEditor editor;
    completeSignIn (editor, "singer", "token-1", "user-1", object ({ { "display_name", "Singer" } }));
    completeSignIn (editor, "other", "token-2", "user-2", {});

    EXPECT_EQ (editor.calls, (std::vector<juce::String> { "accept singer token-1 user-1", "reset profile token-1",
                                                          R"(profile {"display_name": "Singer"})", "publish" }));
}

TEST (SignInCompletion, WithoutAProfileLeavesTheProfileCacheAlone)
{
    FakeFlowEditor editor;
    completeSignIn (editor, "singer", "token-1", "user-1", juce::var (juce::Array<juce::var> { 1 }));
    EXPECT_EQ (editor.calls, std::vector<juce::String> { "accept singer token-1 user-1" });
}

TEST (OlderAccountPages, AreReloadedTheFirstTimeTheyAreShown)
{
    FakeFlowEditor editor;
    editor.component.addChildComponent (editor.signUp);
    editor.component.addChildComponent (editor.reset);

    openAccountWebPage (editor, AccountWebPage::signUp);
    openAccountWebPage (editor, AccountWebPage::signUp);
    openAccountWebPage (editor, AccountWebPage::passwordReset);

    EXPECT_EQ (editor.calls, (std::vector<juce::String> { "reload signup", "reload reset" }));
    EXPECT_TRUE (editor.signUp.isVisible());
    EXPECT_TRUE (editor.reset.isVisible());
    EXPECT_EQ (editor.component.getChildren().getLast(), &editor.reset) << "in front";
}

TEST (PluginAssetPath, LiesInTheTeqoApplicationDataFolderAndCreatesNothing)
{
    const auto path = juce::File (getPluginAssetPath ("session.dat"));
    EXPECT_EQ (path.getFileName(), "session.dat");
    EXPECT_EQ (path.getParentDirectory().getFileName(), "Teqo");
    EXPECT_EQ (path.getParentDirectory().getParentDirectory(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    EXPECT_FALSE (path.getParentDirectory().exists());
}
} // namespace
} // namespace teqo
