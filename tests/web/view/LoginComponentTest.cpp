#include "account/AccountService.h"
#include "account/BackgroundTasks.h"
#include "account/BrowserAuth.h"
#include "editor/SignInFlow.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestBrowser.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebEngineProcesses.h"
#include "tests/web/view/TestPage.h"
#include "web/LoginComponent.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <thread>

namespace
{
using teqo::test::FakeReply;
using teqo::test::pageTimeoutMilliseconds;
using teqo::test::runMessageLoopUntil;
using teqo::workspaceJson::object;

struct Session
{
    juce::String userName, accessToken, userId;
    juce::StringArray models;
};

// A password sign-in as the account session makes it: "/login" on the fake service from a
// thread of its own, the reply's token and id handed back from that thread.
void passwordSignInAgainstTheService (const juce::String& userName, const juce::String& password,
                                      teqo::LoginPageHost::PasswordSuccess success, teqo::LoginPageHost::PasswordFailure failure)
{
    std::thread ([userName, password, success, failure]
    {
        const auto reply = teqo::ServiceTransport::send (
            teqo::accountService::request ("POST", teqo::accountService::loginPath, object ({ { "username", userName }, { "password", password } })));
        const auto body = teqo::accountService::replyObject (reply);

        if (teqo::accountService::isSuccess (body))
            success (body["access_token"].toString(), body["uid"].toString(), juce::StringArray { "voice-a" });
        else
            failure (body["message"].toString());
    }).detach();
}

// The sign-in page with our login page in a window, against the fake service.
class LoginWebView : public ::testing::Test
{
protected:
    teqo::test::FakeService service;
    const teqo::test::ScopedServiceEnvironment environment { service };
    teqo::test::SignInBrowser browser { teqo::browserAuth::newToken() };
    juce::Component window;
    std::unique_ptr<LoginComponent> page;
    std::optional<Session> session;
    int presentationChanges = 0;

    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();
        window.setBounds (0, 0, 900, 700);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        page.reset();
        window.removeFromDesktop();
    }

    void offerProviders (bool nativeAccount)
    {
        service.on ("POST", "/v1/auth/browser/options",
                    FakeReply::json (object ({ { "status", "success" }, { "flow", "pkce-loopback-v1" },
                                               { "providers", juce::Array<juce::var> { "google", "apple" } }, { "native_account", nativeAccount } })));
        service.on ("POST", "/v1/auth/browser/start", [this] (const teqo::test::RecordedRequest& request)
        {
            browser.serviceStarted (request.json());
            return FakeReply::json (object ({ { "status", "success" }, { "flow", "pkce-loopback-v1" },
                                              { "device_code", teqo::browserAuth::newToken() },
                                              { "browser_code", teqo::browserAuth::newToken() }, { "expires_in", 300 },
                                              { "native_account", true } }));
        });
    }

    void buildPage (bool shown = true)
    {
        teqo::LoginPageEnvironment pageEnvironment;
        pageEnvironment.openPage = [] (const juce::URL&) { return true; };

        page = std::make_unique<LoginComponent> (
            [this] (const juce::String& user, const juce::String& token, const juce::String& uid, const juce::StringArray& models)
            { session = Session { user, token, uid, models }; },
            [] {},
            [] {},
            [] (std::function<void()> online, std::function<void (const juce::String&)>) { online(); },
            passwordSignInAgainstTheService,
            BrowserSignIn::request,
            [this] (const juce::URL& address) { return browser.open (address); },
            pageEnvironment);
        page->onPresentationChanged = [this] { ++presentationChanges; };

        window.addChildComponent (*page);
        page->setVisible (shown);
        page->setBounds (window.getLocalBounds());

        ASSERT_TRUE (waitForPage ("document.getElementById('signin-form') !== null")) << "the login page did not load";
    }

    juce::var evaluate (const juce::String& script)
    {
        auto result = std::make_shared<std::optional<juce::var>>();
        page->evaluateJavascript (script, [result] (juce::WebBrowserComponent::EvaluationResult evaluation)
        {
            *result = evaluation.getResult() != nullptr ? *evaluation.getResult() : juce::var();
        });
        runMessageLoopUntil ([result] { return result->has_value(); }, pageTimeoutMilliseconds);
        return result->value_or (juce::var());
    }

    // Evaluates the script until it gives true.
    bool waitForPage (const juce::String& script)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) pageTimeoutMilliseconds;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (evaluate (script).equals (true))
                return true;
            teqo::test::runMessageLoopFor (20);
        }
        return false;
    }

    juce::String text (const juce::String& id)
    {
        return evaluate ("document.getElementById(" + juce::JSON::toString (id) + ").textContent").toString();
    }

    // Types into a field. The script is ASCII, its value escaped: the framework's channel to the
    // web view cannot carry other characters in a script.
    void fill (const juce::String& id, const juce::String& value)
    {
        const auto ascii = juce::JSON::FormatOptions {}.withEncoding (juce::JSON::Encoding::ascii);
        evaluate ("(() => { const e = document.getElementById(" + juce::JSON::toString (id) + "); e.value = "
                  + juce::JSON::toString (value, ascii) + "; e.dispatchEvent(new Event('input')); return true; })()");
    }

    void submit (const juce::String& formId)
    {
        evaluate ("document.getElementById(" + juce::JSON::toString (formId) + ").requestSubmit(), true");
    }
};

TEST_F (LoginWebView, HandsThePageItsStartUpValuesAndIsPresented)
{
    service.on ("POST", "/v1/auth/browser/options", FakeReply::json (object ({ { "status", "error" } })));
    buildPage();

    const auto data = juce::JSON::parse (evaluate ("JSON.stringify(window.__JUCE__.initialisationData)").toString());
    EXPECT_EQ (data["pluginVersion"][0].toString(), "2.0.3");
    EXPECT_EQ (data["teqoAuthPlatform"][0].toString(), "macos");
    EXPECT_EQ (data["browserSignInSupported"][0], juce::var (true));
    EXPECT_EQ (data["browserSignInTest"][0], juce::var (false));
    EXPECT_EQ (data["teqoAuthPresentationId"][0].toString(), page->getPresentationId());
    EXPECT_EQ ((int) data["teqoAuthPresentationVersion"][0], 1);

    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->isPresented(); }, pageTimeoutMilliseconds));
    EXPECT_EQ (presentationChanges, 1);
    EXPECT_EQ (page->getName(), "TEQO sign in");

    // The page asked for its states when it was ready: with no owner state there are only the providers.
    EXPECT_TRUE (waitForPage ("document.getElementById('providers').hidden === true"));
}

TEST_F (LoginWebView, APageLoadedWhileHiddenIsPresentedOnceShown)
{
    buildPage (false);
    page->authState = [] { return object ({ { "inline", true }, { "busy", false } }); };
    EXPECT_FALSE (page->isPresented());

    page->setVisible (true);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return page->isPresented(); }, pageTimeoutMilliseconds));
    EXPECT_EQ (presentationChanges, 1);
}

TEST_F (LoginWebView, APasswordSignInAgainstTheServiceReachesTheOwner)
{
    service.on ("POST", "/login", FakeReply::json (object ({ { "status", "success" }, { "access_token", "token-1" }, { "uid", "user-1" } })));
    buildPage();

    // Letters beyond ASCII travel both ways.
    const auto name = juce::String (juce::CharPointer_UTF8 ("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m \xf0\x9f\x8e\xb5"));
    fill ("signin-username", "  " + name + "  ");
    fill ("signin-password", "secret");
    submit ("signin-form");

    ASSERT_TRUE (runMessageLoopUntil ([this] { return session.has_value(); }, pageTimeoutMilliseconds));
    EXPECT_EQ (session->userName, name);
    EXPECT_EQ (session->accessToken, "token-1");
    EXPECT_EQ (session->userId, "user-1");
    for (const auto& request : service.requests())
    {
        if (request.path == "/login")
        {
            EXPECT_EQ (request.json()["username"].toString(), name);
        }
    }
    EXPECT_TRUE (waitForPage ("document.getElementById('signin-message').textContent === 'Signing you in\\u2026'"));
}

TEST_F (LoginWebView, ABrowserSignInWithAProviderReachesTheOwner)
{
    offerProviders (false);
    service.on ("POST", "/v1/auth/browser/redeem",
                FakeReply::json (object ({ { "status", "success" }, { "username", "singer" }, { "access_token", "token-2" }, { "uid", "user-2" },
                                           { "available_models", juce::Array<juce::var> { "voice-a" } } })));
    buildPage();

    ASSERT_TRUE (waitForPage ("!document.querySelector('.provider-google').hidden"));
    evaluate ("document.querySelector('.provider-google').click(), true");

    ASSERT_TRUE (runMessageLoopUntil ([this] { return session.has_value(); }, pageTimeoutMilliseconds));
    EXPECT_EQ (session->userName, "singer");
    EXPECT_EQ (session->accessToken, "token-2");
    EXPECT_EQ (session->models, juce::StringArray ("voice-a"));
    EXPECT_EQ (browser.answer().status, 303);
}

// A page whose web engine dies ends its presentation at once, so that the editor covers it, and
// is presented again from a new engine.
TEST_F (LoginWebView, APageWhoseEngineDiedIsPresentedAgainFromANewEngine)
{
    buildPage();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->isPresented(); }, pageTimeoutMilliseconds));
    const auto engines = teqo::test::webEnginesOf (::getpid());
    ASSERT_EQ (engines.size(), 1u);
    presentationChanges = 0;

    ASSERT_EQ (::kill (engines[0], SIGKILL), 0);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! page->isPresented(); }, pageTimeoutMilliseconds));
    EXPECT_EQ (presentationChanges, 1);

    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->isPresented(); }, pageTimeoutMilliseconds));
    EXPECT_EQ (presentationChanges, 2);
    const auto now = teqo::test::webEnginesOf (::getpid());
    ASSERT_EQ (now.size(), 1u);
    EXPECT_NE (now[0], engines[0]);
    EXPECT_TRUE (waitForPage ("document.getElementById('signin-form') !== null"));
}

TEST_F (LoginWebView, AServiceMessageIsShownAsTextAndRunsNothing)
{
    const juce::String hostile = R"(<img src=x onerror="window.teqoInjected=1"><b>bold</b>)";
    const auto continuation = teqo::browserAuth::newToken();

    offerProviders (true);
    service.on ("POST", "/v1/auth/browser/native/redeem",
                FakeReply::json (object ({ { "status", "needs_account" }, { "continuation", continuation }, { "can_create", false },
                                           { "automatic_username", false }, { "existing_email", true } })));
    service.on ("POST", "/v1/auth/browser/native/finish", FakeReply::json (object ({ { "status", "error" }, { "message", hostile } }), 409));
    buildPage();

    ASSERT_TRUE (waitForPage ("!document.querySelector('.provider-google').hidden"));
    evaluate ("document.querySelector('.provider-google').click(), true");
    ASSERT_TRUE (waitForPage ("!document.getElementById('account-view').hidden")) << "the account step did not show";

    fill ("account-username", "singer");
    fill ("account-password", "secret");
    submit ("account-form");

    ASSERT_TRUE (waitForPage ("document.getElementById('account-message').textContent.length > 0"));
    EXPECT_EQ (text ("account-message"), hostile);
    EXPECT_EQ (evaluate ("document.getElementById('account-message').children.length"), juce::var (0));
    EXPECT_EQ (evaluate ("typeof window.teqoInjected").toString(), "undefined");
    EXPECT_EQ (evaluate ("document.querySelectorAll('img[src=\"x\"]').length"), juce::var (0));
    EXPECT_FALSE (session.has_value());
}

//==============================================================================
// An editor around the sign-in flow: a component in the window with the card and the two older
// pages, and the flow's calls recorded.
struct FlowEditor : teqo::SignInFlowEditor
{
    juce::Component component;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    WorkspaceConnectionOverlay card { component };
    juce::Component waveform;
    std::unique_ptr<LoginComponent> page;
    teqo::SignInState state;
    juce::Component signUp, reset;
    bool reloaded[2] {};
    bool signedIn = false;
    int accessUpdates = 0;

    juce::Component& editorComponent() override { return component; }
    std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const override { return alive; }
    bool signedInFlag() override { return signedIn; }
    bool signedInWithProcessorSession() override { return signedIn; }
    teqo::SignInState& signInState() override { return state; }
    bool reduceMotion() override { return true; }
    WorkspaceConnectionOverlay& connectionCard() override { return card; }
    juce::Component* waveformView() override { return &waveform; }
    std::unique_ptr<LoginComponent>& signInPage() override { return page; }
    juce::Component* accountWebPage (teqo::AccountWebPage which) override { return which == teqo::AccountWebPage::signUp ? &signUp : &reset; }
    void reloadAccountWebPage (teqo::AccountWebPage) override {}
    bool& accountWebPageReloaded (teqo::AccountWebPage which) override { return reloaded[which == teqo::AccountWebPage::signUp ? 0 : 1]; }
    void checkInternetConnectionAndSetupBrowser (std::function<void()>, std::function<void (const juce::String&)>, bool) override {}
    void requestWorkspaceLogin (const juce::String&, const juce::String&, teqo::LoginPageHost::PasswordSuccess,
                                teqo::LoginPageHost::PasswordFailure) override {}
    void acceptWorkspaceLogin (const juce::String&, const juce::String&, const juce::String&) override {}
    void resetAccountProfile (const juce::String&) override {}
    void setAccountProfileData (const juce::var&) override {}
    void publishWorkspacePage() override {}
    void updateWorkspaceAccess() override { ++accessUpdates; }
    void submitWorkspaceAccountForm (const juce::var&) override {}

    teqo::LoginPageEnvironment signInPageEnvironment() override
    {
        teqo::LoginPageEnvironment environment;
        environment.openPage = [] (const juce::URL&) { return true; };
        return environment;
    }
};

class SignInFlowOnScreen : public ::testing::Test
{
protected:
    teqo::test::FakeService service;
    const teqo::test::ScopedServiceEnvironment environment { service };
    juce::Component window;
    FlowEditor editor;

    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();
        window.setBounds (0, 0, 900, 700);
        window.addAndMakeVisible (editor.component);
        editor.component.setBounds (window.getLocalBounds());
        editor.component.addAndMakeVisible (editor.waveform);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        editor.page.reset();
        window.removeFromDesktop();
    }

    int signInPagesInTheEditor() const
    {
        int count = 0;
        for (auto* child : editor.component.getChildren())
            count += dynamic_cast<LoginComponent*> (child) != nullptr ? 1 : 0;
        return count;
    }
};

TEST_F (SignInFlowOnScreen, TwoCallsLeaveOnePageTheNewerInFront)
{
    teqo::showLoginUi (editor);
    const juce::Component::SafePointer<LoginComponent> first (editor.page.get());
    teqo::showLoginUi (editor);

    EXPECT_EQ (first, nullptr) << "the first page was destroyed";
    EXPECT_EQ (signInPagesInTheEditor(), 1);
    EXPECT_EQ (editor.component.getChildren().getLast(), editor.page.get());
    EXPECT_EQ (editor.page->getBounds(), editor.component.getLocalBounds());
    EXPECT_EQ (editor.waveform.getParentComponent(), nullptr) << "the waveform view leaves while the page shows";
    EXPECT_EQ (editor.accessUpdates, 2);

    // The card covers the editor until the page is presented, without animation.
    EXPECT_TRUE (editor.card.shown);
    EXPECT_TRUE (editor.card.isAwaitingSignIn());
    EXPECT_EQ (editor.card.timerRateHz(), 10);

    // The page's presentation reaches the editor's access state.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return editor.page->isPresented(); }, pageTimeoutMilliseconds));
    EXPECT_EQ (editor.accessUpdates, 3);
}

TEST_F (SignInFlowOnScreen, ASignedInEditorKeepsItsCard)
{
    editor.signedIn = true;
    editor.card.setState (false, false, false, true, true, false, false);
    editor.card.area = { 1, 2, 3, 4 };

    teqo::showLoginUi (editor);
    EXPECT_FALSE (editor.card.shown);
    EXPECT_FALSE (editor.card.isAwaitingSignIn());
    EXPECT_TRUE (editor.card.isJobRunning());
    EXPECT_EQ (editor.card.area, juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (signInPagesInTheEditor(), 1);
}
} // namespace
