#include "account/PluginPaymentComponent.h"

#include "platform/WorkspaceAppearance.h"
#include "tests/support/TestSupport.h"
#include "tests/web/view/TestPage.h"
#include "theme/WorkspaceTheme.h"
#include "web/PluginWorkspaceComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
using teqo::test::pageTimeoutMilliseconds;
using teqo::test::runMessageLoopUntil;

class PaymentWebView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();
        window.setBounds (0, 0, 800, 600);
        window.addToDesktop (0);
        window.setVisible (true);

        PaymentPageSetup setup;
        setup.paymentDocument = PluginWorkspaceComponent::paymentDocumentUrl();
        setup.background = teqo::workspaceTheme::background;
        setup.applyAppearance = [] (juce::Component& view, juce::Colour colour) { teqo::configureWorkspaceBrowser (view, colour); };
        setup.withoutAnimation = [] (const std::function<void()>& change)
        {
            [[maybe_unused]] const teqo::WorkspaceResizeScope scope;
            change();
        };

        page = std::make_unique<PluginPaymentComponent> ([this] { ++closes; }, setup);
        window.addAndMakeVisible (*page);
        page->setBounds (window.getLocalBounds());
    }

    void TearDown() override
    {
        page.reset();
        window.removeFromDesktop();
    }

    // Runs a script in the page and returns its result, or void when none came in time.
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

    // The page's text, escaped in the page: the framework's web view hands non-ASCII results
    // back garbled (and its channel with them), so only ASCII crosses it.
    juce::String bodyText()
    {
        return juce::URL::removeEscapeChars (evaluate ("encodeURIComponent(document.body ? document.body.innerText : '')").toString()).trim();
    }

    bool pageShows (const juce::String& text)
    {
        return runMessageLoopUntil ([this, text] { return bodyText() == text; }, pageTimeoutMilliseconds);
    }

    juce::Component window;
    std::unique_ptr<PluginPaymentComponent> page;
    int closes = 0;
};

TEST_F (PaymentWebView, TheLoadingPageSaysCheckoutIsOpening)
{
    page->showLoading();
    ASSERT_TRUE (pageShows (juce::String::fromUTF8 ("Opening checkout\xe2\x80\xa6")));
    EXPECT_EQ (evaluate ("document.title").toString(), "Checkout");
    EXPECT_EQ (evaluate ("navigator.userAgent").toString(), "TEQO 2.0.3");
}

TEST_F (PaymentWebView, ALinkToCloseBrowserClosesOnceAndLoadsNothing)
{
    page->showLoading();
    ASSERT_TRUE (pageShows (juce::String::fromUTF8 ("Opening checkout\xe2\x80\xa6")));

    evaluate ("var a = document.createElement('a'); a.href = 'teqo://closebrowser'; a.textContent = 'Done';"
              "document.body.appendChild(a); a.click(); 'clicked'");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return closes > 0; }, pageTimeoutMilliseconds));

    // The page stays where it was: the refused address is never loaded.
    EXPECT_TRUE (bodyText().contains ("Done"));
    EXPECT_EQ (closes, 1);
}
// The loading page, or another site the view was led to, cannot send the user to a provider's
// page; the service's own page can.
TEST_F (PaymentWebView, OnlyAPageThatMayAskHandsPagesToTheBrowser)
{
    std::vector<juce::String> opened;
    page->onOpenExternal = [&opened] (const juce::URL& url) { opened.push_back (url.toString (true)); };
    const auto checkout = juce::String (teqo::paymentProviderPage::checkoutRoot) + "c/pay/cs_1";

    page->showLoading();
    ASSERT_TRUE (pageShows (juce::String::fromUTF8 ("Opening checkout\xe2\x80\xa6")));

    // The close that follows the hand-off arrives after it.
    evaluate ("var a = document.createElement('a'); a.href = '" + teqo::paymentHandOffUrl (checkout) + "'; a.click(); 'clicked'");
    evaluate ("var b = document.createElement('a'); b.href = 'teqo://closebrowser'; b.click(); 'clicked'");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return closes > 0; }, pageTimeoutMilliseconds));
    ASSERT_TRUE (teqo::test::deliverPostedMessages());
    EXPECT_TRUE (opened.empty());

    page->pageFinishedLoading (page->addresses().paymentDocument + "?plan=credits");
    EXPECT_FALSE (page->pageAboutToLoad (teqo::paymentHandOffUrl (checkout)));
    ASSERT_TRUE (runMessageLoopUntil ([&opened] { return ! opened.empty(); }));
    EXPECT_EQ (opened, std::vector<juce::String> { checkout });

    EXPECT_TRUE (page->pageAboutToLoad ("https://evil.test/"));
    EXPECT_FALSE (page->pageAboutToLoad (teqo::paymentHandOffUrl (checkout)));
    ASSERT_TRUE (teqo::test::deliverPostedMessages());
    EXPECT_EQ (opened.size(), 1u);
}
} // namespace
