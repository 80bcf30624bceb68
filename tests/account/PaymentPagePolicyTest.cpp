#include "account/PaymentPagePolicy.h"

#include "tests/support/RecordingBrowser.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using NavigationAction = PaymentNavigation::Action;

PaymentAddresses addresses()
{
    PaymentAddresses a;
    a.webHost = "teqo.test";
    a.webRoot = "https://teqo.test/";
    a.paymentDocument = "https://teqo.test/plugin-workspace/workspace-paylink.html";
    a.resourceRoot = "juce://juce.backend/";
    return a;
}

const juce::String portalPage = juce::String (paymentProviderPage::billingPortalRoot) + "p/session/abc";
const juce::String checkoutPage = juce::String (paymentProviderPage::checkoutRoot) + "c/pay/cs_1#frag";

struct NavigationCase
{
    const char* name;
    juce::String url;
    NavigationAction action;
    juce::String target;
};

class PaymentNavigationTable : public ::testing::TestWithParam<NavigationCase> {};

TEST_P (PaymentNavigationTable, FirstMatchingRuleDecides)
{
    const auto decision = paymentNavigation (GetParam().url, addresses());
    EXPECT_EQ (decision.action, GetParam().action);
    EXPECT_EQ (decision.url, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P (
    Addresses, PaymentNavigationTable,
    ::testing::Values (
        NavigationCase { "closeWithSuffix", "teqo://closebrowserX", NavigationAction::close, {} },
        NavigationCase { "error", "teqo://payment-error", NavigationAction::reportError, {} },
        NavigationCase { "errorWithSuffixIsSilent", "teqo://payment-errorX", NavigationAction::refuse, {} },
        NavigationCase { "handOffWithPound", "teqo://payment/" + juce::URL::addEscapeChars (juce::String (paymentProviderPage::billingPortalRoot) + "p/session/abc:pound:top", true),
                         NavigationAction::openExternally, portalPage + "#top" },
        NavigationCase { "handOffPlusIsSpace", "teqo://payment/" + juce::URL::addEscapeChars (paymentProviderPage::checkoutRoot, true) + "a+b", NavigationAction::openExternally,
                         juce::String (paymentProviderPage::checkoutRoot) + "a b" },
        NavigationCase { "handOffToAnotherHost", "teqo://payment/" + juce::URL::addEscapeChars ("https://evil.test/checkout", true), NavigationAction::refuse, {} },
        NavigationCase { "storePageExactly", "teqo://payment/" + juce::URL::addEscapeChars (paymentProviderPage::appStoreSubscriptions, true),
                         NavigationAction::openExternally, paymentProviderPage::appStoreSubscriptions },
        NavigationCase { "storePageWithSuffix", "teqo://payment/" + juce::URL::addEscapeChars (juce::String (paymentProviderPage::googlePlaySubscriptions) + "?x", true),
                         NavigationAction::refuse, {} },
        NavigationCase { "otherProductAddress", "teqo://settings", NavigationAction::refuse, {} },
        NavigationCase { "paymentDocument", "https://teqo.test/plugin-workspace/workspace-paylink.html", NavigationAction::load, {} },
        NavigationCase { "paymentDocumentWithQuery", "https://teqo.test/plugin-workspace/workspace-paylink.html?plan=x", NavigationAction::load, {} },
        NavigationCase { "loadingPage", "juce://juce.backend/payment-loading.html", NavigationAction::load, {} },
        NavigationCase { "otherLocalPage", "juce://juce.backend/other.html", NavigationAction::refuse, {} },
        NavigationCase { "pluginPathGoesToTheWebHost", "juce://juce.backend/plugin/account?tab=1", NavigationAction::loadOnWebHost, "https://teqo.test/plugin/account?tab=1" },
        NavigationCase { "providerPageFollowedDirectly", checkoutPage, NavigationAction::openExternally, checkoutPage },
        NavigationCase { "anyHttpsPage", "https://teqo.test/help", NavigationAction::load, {} },
        NavigationCase { "httpsWithoutHost", "https:///path", NavigationAction::refuse, {} },
        NavigationCase { "plainHttp", "http://teqo.test/", NavigationAction::refuse, {} },
        NavigationCase { "dataUrl", "data:text/html,hi", NavigationAction::refuse, {} }),
    [] (const auto& row) { return std::string (row.param.name); });

// What the hand-off sends outside goes to the desktop browser as the page's payment view hands it
// on (a URL of the decoded address): one checked argument or nothing, however it was escaped.
TEST (PaymentHandOff, ReachesTheBrowserAsOneCheckedArgument)
{
    test::RecordingBrowser browser;
    const auto open = browser.opener();
    const auto handOff = [&open] (const juce::String& url)
    {
        const auto decision = paymentNavigation (url, addresses());
        ASSERT_EQ (decision.action, NavigationAction::openExternally) << url;
        open (juce::URL (decision.url));
    };
    const juce::String root (paymentProviderPage::checkoutRoot);

    test::expectEachMetacharacterPassedChecked (
        browser, [&] (const juce::String& character) { handOff (paymentHandOffUrl (root + "c/pay/a" + character + "b")); },
        root + "c/pay/a", "b");

    handOff ("teqo://payment/https%3A%2F%2Fcheckout.stripe.com%2Fc%2Fpay%2F%24(touch%20x)");
    handOff ("teqo://payment/https%3A%2F%2Fcheckout.stripe.com%2Fc%2Fpay%2F%22%3Btouch%20x%3B%22");
    handOff ("teqo://payment/https%3A%2F%2Fcheckout.stripe.com%2Fc%2Fpay%2F%60touch%24%7BIFS%7Dx%60");
    EXPECT_EQ (browser.refused, 2);
    EXPECT_EQ (browser.started, (std::vector<juce::StringArray> { { "xdg-open", root + "c/pay/%60touch$%7BIFS%7Dx%60" } }));
}

TEST (PaymentNewWindow, LoadsTheWebHostInPlaceAndHandsOffOnlyProviderPages)
{
    EXPECT_EQ (paymentNewWindow ("https://teqo.test/terms", addresses()).action, NavigationAction::loadOnWebHost);
    EXPECT_EQ (paymentNewWindow (portalPage, addresses()).action, NavigationAction::openExternally);
    EXPECT_EQ (paymentNewWindow (portalPage, addresses()).url, portalPage);
    EXPECT_EQ (paymentNewWindow ("https://elsewhere.test/", addresses()).action, NavigationAction::refuse);
}

struct PlanCase
{
    const char* name;
    juce::String link;
    bool startTrial, checkout, background;
    juce::String expected;
};

class PaymentPlanPage : public ::testing::TestWithParam<PlanCase> {};

TEST_P (PaymentPlanPage, IsBuiltOnlyFromAServiceIssuedLink)
{
    const auto& c = GetParam();
    EXPECT_EQ (paymentPlanUrl (addresses(), "price_A1", c.link, c.startTrial, c.checkout, c.background), c.expected);
}

const juce::String paylinkDocument = "https://teqo.test/plugin-workspace/workspace-paylink.html";

INSTANTIATE_TEST_SUITE_P (
    Links, PaymentPlanPage,
    ::testing::Values (
        PlanCase { "allFlags", "https://teqo.test/paylinkplugin?q=abc&t=tok", true, true, true, paylinkDocument + "?plan=price_A1&q=abc&t=tok&startTrial=1&checkout=1&background=1" },
        PlanCase { "backgroundNeedsCheckout", "https://teqo.test/paylinkplugin?q=abc&t=tok", false, false, true, paylinkDocument + "?plan=price_A1&q=abc&t=tok" },
        PlanCase { "tBeforeQ", "https://teqo.test/paylinkplugin?t=tok&q=abc", false, false, false, paylinkDocument + "?plan=price_A1&q=abc&t=tok" },
        PlanCase { "emptyQ", "https://teqo.test/paylinkplugin?q=&t=tok", false, false, false, {} },
        PlanCase { "missingT", "https://teqo.test/paylinkplugin?q=abc", false, false, false, {} },
        PlanCase { "otherHost", "https://evil.test/paylinkplugin?q=abc&t=tok", false, false, false, {} },
        PlanCase { "otherPath", "https://teqo.test/paylink?q=abc&t=tok", false, false, false, {} },
        PlanCase { "deeperPath", "https://teqo.test/x/paylinkplugin?q=abc&t=tok", false, false, false, {} },
        PlanCase { "plainHttp", "http://teqo.test/paylinkplugin?q=abc&t=tok", false, false, false, {} }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (PaymentPageAddresses, SubscriptionPageAndDocumentBesideTheWorkspacePage)
{
    EXPECT_EQ (paymentDocumentFor ("https://teqo.test/plugin-workspace/workspace.html"), paylinkDocument);
    EXPECT_EQ (paymentPlanUrl (addresses(), "subscription", "https://teqo.test/paylinkplugin?q=a&t=b", false, false, false),
               paylinkDocument + "?view=subscription&q=a&t=b");
    EXPECT_EQ (paymentSubscriptionUrl (addresses(), juce::String::fromUTF8 ("ad\xc3\xa9"), "tok en"),
               paylinkDocument + "?view=subscription&embedded=1&q=" + juce::URL::addEscapeChars (juce::Base64::toBase64 (juce::String::fromUTF8 ("ad\xc3\xa9")), true) + "&t=tok%20en");
}
} // namespace
} // namespace teqo
