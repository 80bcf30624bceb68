#include "editor/AccountPageCallbacks.h"

#include "account/PaymentPagePolicy.h"
#include "service/ServiceConfig.h"
#include "tests/support/FakeService.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
struct FakePagesEditor : AccountPagesEditor
{
    juce::Component component;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::String voiceLabel, selectedVoice;
    int creditsPerSecond = -1;
    bool modelReferenceCleared = false;
    ProcessReadiness readiness { true, false, false, 44100, false, {} };
    bool processing = false, buttonEnabled = false, auv3 = false, pending = false;
    int buttonChanges = 0;
    std::vector<juce::String> events;
    test::RecordingBrowser browser;

    juce::Component& editorComponent() override { return component; }
    std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const override { return alive; }
    void setVoiceLabelText (const juce::String& text) override { voiceLabel = text; }
    void setSelectedVoice (const juce::String& voice) override
    {
        selectedVoice = voice;
        readiness.selectedVoice = voice;
    }
    void setCreditsPerSecond (int rate) override { creditsPerSecond = rate; }
    void clearModelReference() override { modelReferenceCleared = true; }
    ProcessReadiness processReadiness() override { return readiness; }
    bool isProcessing() override { return processing; }
    bool processButtonEnabled() override { return buttonEnabled; }
    void setProcessButtonEnabled (bool enabled) override
    {
        buttonEnabled = enabled;
        ++buttonChanges;
    }
    bool runsAsAuv3() override { return auv3; }
    bool openInBrowser (const juce::URL& url) override
    {
        events.push_back ("open " + url.toString (true));
        return browser.opener() (url);
    }
    void closeWebVoiceBrowser() override { events.push_back ("close library"); }
    bool& payLinkPending() override { return pending; }
    void showLibraryView() override { events.push_back ("show library"); }
    void enablePayLinkButton() override { events.push_back ("enable paylink"); }
    void hideAccountWebPages() override { events.push_back ("hide pages"); }
    void showSignInPageIfAny() override { events.push_back ("show sign-in"); }
};

class AccountPageCallbacks : public ::testing::Test
{
protected:
    const test::ScopedServiceEnvironment environment { "https://api.teqo.test", "https://teqo.test", "" };
    FakePagesEditor editor;
    AccountPageCommands commands;

    void SetUp() override
    {
        wireAccountPageCommands (editor, commands);
        commands.handlePageFinished ("https://teqo.test/voices");
    }

    bool navigate (const juce::String& url) { return commands.handleNavigation (url); }
};

TEST_F (AccountPageCallbacks, AVoiceSelectionTakesTheDecodedNameAndItsRate)
{
    EXPECT_FALSE (navigate ("teqo://selectvoice/Warm%20Alto?cps=12"));
    EXPECT_EQ (editor.voiceLabel, "Voice: Warm Alto");
    EXPECT_EQ (editor.selectedVoice, "Warm Alto");
    EXPECT_EQ (editor.creditsPerSecond, 12);
    EXPECT_TRUE (editor.modelReferenceCleared);
    EXPECT_TRUE (editor.buttonEnabled);
    EXPECT_EQ (editor.buttonChanges, 1) << "changed once, not again by the selected notice";
}

TEST_F (AccountPageCallbacks, TheProcessButtonFollowsTheProcessReadyTest)
{
    struct Row
    {
        const char* name;
        std::function<void (FakePagesEditor&)> given;
        bool enabled;
    };

    for (const auto& row : { Row { "ready", [] (auto&) {}, true },
                             Row { "processing", [] (auto& e) { e.processing = true; }, false },
                             Row { "armed", [] (auto& e) { e.readiness.armed = true; }, false },
                             Row { "noSourceEnd", [] (auto& e) { e.readiness.sourceEnd = 0; }, false },
                             Row { "pluginWithoutHostPosition", [] (auto& e) { e.readiness.standalone = false; }, false },
                             Row { "araBound", [] (auto& e) { e.readiness.standalone = false; e.readiness.araBound = true; }, true },
                             Row { "hostPosition", [] (auto& e) { e.readiness.standalone = false; e.readiness.hostPosition = true; }, true } })
    {
        editor.readiness = { true, false, false, 44100, false, {} };
        editor.processing = false;
        editor.buttonEnabled = ! row.enabled;
        row.given (editor);
        navigate ("teqo://selectvoice/Alto");
        EXPECT_EQ (editor.buttonEnabled, row.enabled) << row.name;
    }
}

TEST_F (AccountPageCallbacks, PaymentLinksOpenOnlyTheProvidersPagesAfterDecoding)
{
    const auto encoded = [] (const juce::String& link) { return juce::URL::addEscapeChars (link, true); };

    navigate ("teqo://payment/" + encoded (juce::String (paymentProviderPage::checkoutRoot) + "session-1"));
    navigate ("teqo://payment/" + encoded (juce::String (paymentProviderPage::billingPortalRoot) + "portal"));
    navigate ("teqo://payment/" + encoded ("https://evil.test/" + juce::String (paymentProviderPage::checkoutRoot)));
    navigate ("teqo://payment/");
    EXPECT_EQ (editor.events, (std::vector<juce::String> { "open " + juce::String (paymentProviderPage::checkoutRoot) + "session-1",
                                                           "open " + juce::String (paymentProviderPage::billingPortalRoot) + "portal" }));

    editor.events.clear();
    editor.auv3 = true;
    navigate ("teqo://payment/" + encoded (juce::String (paymentProviderPage::checkoutRoot) + "session-1"));
    EXPECT_TRUE (editor.events.empty());
}

// The address the page chose reaches the desktop browser as one checked argument or not at all,
// however it was escaped.
TEST_F (AccountPageCallbacks, PaymentLinksReachTheBrowserAsOneCheckedArgument)
{
    const auto encoded = [] (const juce::String& link) { return juce::URL::addEscapeChars (link, true); };
    const juce::String checkout (paymentProviderPage::checkoutRoot);

    test::expectEachMetacharacterPassedChecked (
        editor.browser, [&] (const juce::String& character) { navigate ("teqo://payment/" + encoded (checkout + "c/pay/a" + character + "b")); },
        checkout + "c/pay/a", "b");

    navigate ("teqo://payment/https%3A%2F%2Fcheckout.stripe.com%2Fc%2Fpay%2F%24(touch%20x)");
    navigate ("teqo://payment/https%3A%2F%2Fcheckout.stripe.com%2Fc%2Fpay%2F%22%3Btouch%20x%3B%22");
    navigate ("teqo://payment/https%3A%2F%2Fcheckout.stripe.com%2Fc%2Fpay%2F%24(touch%24%7BIFS%7Dx)");
    EXPECT_EQ (editor.browser.refused, 2);
    EXPECT_EQ (editor.browser.started, (std::vector<juce::StringArray> { { "xdg-open", checkout + "c/pay/$(touch$%7BIFS%7Dx)" } }));
}

// A page of another site that the view was led to cannot ask for a payment page.
TEST_F (AccountPageCallbacks, PaymentLinksActOnlyWhileAPageThatMayAskIsShown)
{
    const auto link = "teqo://payment/" + juce::URL::addEscapeChars (juce::String (paymentProviderPage::checkoutRoot) + "c/pay/cs_1", true);

    EXPECT_TRUE (navigate ("https://evil.test/"));
    navigate (link);
    commands.handlePageFinished ("https://evil.test/");
    navigate (link);
    EXPECT_TRUE (editor.events.empty());

    commands.handlePageFinished (juce::String (paymentProviderPage::checkoutRoot) + "c/pay/cs_1");
    navigate (link);
    EXPECT_EQ (editor.events, (std::vector<juce::String> { "open " + juce::String (paymentProviderPage::checkoutRoot) + "c/pay/cs_1" }));
}

TEST_F (AccountPageCallbacks, NothingHappensOnceTheEditorIsClosing)
{
    auto finished = accountPageFinishedCallback (editor);
    auto close = accountWebPageCloseCallback (editor);
    editor.pending = true;
    editor.alive->store (false);

    navigate ("teqo://selectvoice/Alto?cps=3");
    navigate ("teqo://closebrowser");
    finished ("https://teqo.test/pay");
    close();
    auto marker = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([marker] { *marker = true; });
    ASSERT_TRUE (test::runMessageLoopUntil ([marker] { return *marker; }));

    EXPECT_TRUE (editor.events.empty());
    EXPECT_EQ (editor.creditsPerSecond, -1);
    EXPECT_TRUE (editor.pending);
}

TEST_F (AccountPageCallbacks, APayLinkPageIsShownOnceItHasLoaded)
{
    auto finished = accountPageFinishedCallback (editor);
    finished ("https://teqo.test/voices");
    editor.pending = true;
    finished ("https://teqo.test/pay");
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! editor.pending; }));
    EXPECT_EQ (editor.events, (std::vector<juce::String> { "show library", "enable paylink" }));

    accountWebPageCloseCallback (editor)();
    navigate ("teqo://closebrowser");
    EXPECT_EQ (editor.events, (std::vector<juce::String> { "show library", "enable paylink", "hide pages", "show sign-in", "close library" }));
}
} // namespace
} // namespace teqo
