#include "account/WorkspaceBilling.h"

#include "account/AccountSession.h"
#include "tests/account/BillingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::runMessageLoopUntil;

using test::tokenA;
constexpr auto productsPath = "/products";
constexpr auto payLinkPath = "/user/paylink";
using test::subscriptionsPath;
constexpr auto creditsPriceId = "price_credits1";
constexpr auto monthly = "price_monthly1";
constexpr auto annual = "price_annual1";

FakeReply productList()
{
    return FakeReply::json (juce::JSON::parse (R"({"status": "success", "products": [{"id": "price_credits1", "kind": "credits"}, {"id": "price_monthly1", "kind": "monthly"}, {"id": "price_annual1", "kind": "annual"}, {"id": "price_odd1", "kind": "gift"}]})"));
}

FakeReply subscription (bool running, bool yearlySwitch)
{
    return FakeReply::json (juce::JSON::parse (juce::String (R"({"status": "success", "yearly_switch": {"supported": )") + (yearlySwitch ? "true" : "false")
                                               + R"(}, "subscriptions": [)"
                                               + (running ? R"({"access_active": true, "provider": "stripe", "status": "active", "access_until": ""})" : "")
                                               + "]}"));
}

class WorkspaceCheckoutTest : public ::testing::Test, public test::BillingBench
{
public:
    WorkspaceCheckoutTest()
    {
        editor->signIn ("ada", tokenA);
        service.on ("GET", productsPath, productList());
        service.on ("POST", payLinkPath, FakeReply::json (juce::JSON::parse (R"({"status": "success", "paylink": "https://teqo.test/paylinkplugin?q=a&t=b"})")));
        service.on ("POST", subscriptionsPath, subscription (false, false));
    }

    void open (const juce::String& product, bool trial = false, bool background = true)
    {
        billing().openWorkspacePaylink (product, trial, background);
        test::settleBackgroundWork();
    }

    test::StubPaymentPage& page() { return *editor->stubPage; }
    std::string lastPageCall() { return page().calls.empty() ? std::string() : page().calls.back(); }

    bool lastPageCallStarts (const std::string& prefix) { return lastPageCall().rfind (prefix, 0) == 0; }
};

TEST_F (WorkspaceCheckoutTest, ProductIdentifiersAreCheckedBeforeAnyRequest)
{
    for (const auto& product : { "price_" + juce::String::repeatedString ("a", 123), juce::String ("price_a.b"), juce::String ("price_a-b") })
        open (product);

    EXPECT_EQ (requestsTo ("GET", productsPath), 0u);

    const auto longest = "price_" + juce::String::repeatedString ("a", 122);
    open (longest);
    EXPECT_EQ (requestsTo ("GET", productsPath), 1u);
    EXPECT_EQ (billing().billingNotice(), billingMessage::productUnavailable) << "accepted, asked for, and not listed";
}

TEST_F (WorkspaceCheckoutTest, TheProductListIsFreshFor60000Milliseconds)
{
    open (creditsPriceId);
    ASSERT_EQ (requestsTo ("GET", productsPath), 1u);
    EXPECT_EQ (lastRequestTo ("GET", productsPath).target, "/products?provider=stripe");
    billing().closeWorkspacePaylink();

    now += 60000.0;
    open (creditsPriceId);
    EXPECT_EQ (requestsTo ("GET", productsPath), 1u);
    billing().closeWorkspacePaylink();

    now += 1.0;
    open (creditsPriceId);
    EXPECT_EQ (requestsTo ("GET", productsPath), 2u);
}

TEST_F (WorkspaceCheckoutTest, TwoProductsBeforeTheListOpenOnlyTheFirst)
{
    service.on ("GET", productsPath, productList().withDelay (200));
    billing().openWorkspacePaylink (creditsPriceId, false, true);
    billing().openWorkspacePaylink (monthly, false, true);
    test::settleBackgroundWork();

    EXPECT_EQ (requestsTo ("GET", productsPath), 1u);
    EXPECT_EQ (billing().checkoutProduct(), creditsPriceId);
    EXPECT_EQ (billing().checkoutStatus(), "opening");
    EXPECT_EQ (lastPageCall(), std::string ("openAuthenticatedPlan price_credits1 https://teqo.test/paylinkplugin?q=a&t=b checkout background"));
}

TEST_F (WorkspaceCheckoutTest, ABackgroundCheckoutGoesToTheBrowserAndClosesWhenTheUserComesBack)
{
    open (creditsPriceId, true);
    ASSERT_EQ (billing().checkoutStatus(), "opening");
    EXPECT_TRUE (editor->workspacePageVisible);
    EXPECT_FALSE (billing().paymentPageVisible());
    EXPECT_EQ (lastRequestTo ("POST", payLinkPath).json()["daw"].toString(), processor->getHostingDAWInfo());
    EXPECT_EQ (lastPageCall().find (" trial"), std::string::npos) << "credits carry no trial";

    const auto portal = juce::URL ("https://billing.example/session");
    page().handlers.onOpenExternal (portal);
    EXPECT_EQ (billing().checkoutStatus(), "open");
    ASSERT_EQ (opened.size(), 1u);

    foreground = false;
    billing().updateWorkspaceCheckoutFocus (false);
    foreground = true;
    const auto infoBefore = requestsTo ("POST", "/info");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return billing().checkoutStatus().isEmpty(); }));
    test::settleBackgroundWork();
    EXPECT_EQ (requestsTo ("POST", "/info"), infoBefore + 1) << "the account refreshes";
    EXPECT_EQ (billing().billingNotice(), "");
}

TEST_F (WorkspaceCheckoutTest, AnOpeningCheckoutGivesUpAfter30000Milliseconds)
{
    service.on ("POST", payLinkPath, FakeReply::json (juce::JSON::parse (R"({"status": "success", "paylink": "https://teqo.test/paylinkplugin?q=a&t=b"})")).withDelay (100000));
    billing().openWorkspacePaylink (creditsPriceId, false, true);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return billing().checkoutStatus() == "opening"; }));

    // The tick asks whether the program is in front only when it keeps the checkout.
    now += 30000.0;
    const auto asked = foregroundAsked;
    ASSERT_TRUE (runMessageLoopUntil ([this, asked] { return foregroundAsked > asked + 1; }));
    EXPECT_EQ (billing().checkoutStatus(), "opening") << "exactly 30000 ms keeps waiting";

    now += 1.0;
    ASSERT_TRUE (runMessageLoopUntil ([this] { return billing().checkoutStatus().isEmpty(); }));
    EXPECT_EQ (billing().billingNotice(), billingMessage::checkoutTooSlow);
    service.stop();
}

TEST_F (WorkspaceCheckoutTest, SigningOutDuringABrowserCheckoutSaysTheAccountChanged)
{
    open (creditsPriceId);
    page().handlers.onOpenExternal (juce::URL ("https://billing.example/session"));
    ASSERT_EQ (billing().checkoutStatus(), "open");

    doLogout (*editor);
    EXPECT_EQ (billing().checkoutStatus(), "");
    EXPECT_EQ (billing().billingNotice(), billingMessage::accountChanged);
}

TEST_F (WorkspaceCheckoutTest, AnotherTokenDuringABrowserCheckoutEndsItAtTheNextTick)
{
    open (creditsPriceId);
    editor->session.account.accessToken = "token-b";
    ASSERT_TRUE (runMessageLoopUntil ([this] { return billing().checkoutStatus().isEmpty(); }));
    EXPECT_EQ (billing().billingNotice(), billingMessage::accountChanged);
}

TEST_F (WorkspaceCheckoutTest, PlansFollowTheSubscription)
{
    const struct
    {
        const char* name;
        const char* product;
        bool running, yearlySwitch;
        juce::String notice;
    } cases[] = {
        { "monthly over a running plan", monthly, true, false, billingMessage::monthlyActive },
        { "annual over a running plan without the switch", annual, true, false, billingMessage::yearlyNeedsStoreAction },
        { "annual over a running plan with the switch", annual, true, true, {} },
        { "monthly without a plan", monthly, false, false, {} },
    };

    open (creditsPriceId);
    billing().closeWorkspacePaylink();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.on ("POST", subscriptionsPath, subscription (c.running, c.yearlySwitch));
        billing().requestMonthlySubscription();
        test::settleBackgroundWork();

        open (c.product, true);
        EXPECT_EQ (billing().billingNotice(), c.notice);
        EXPECT_EQ (billing().checkoutStatus().isNotEmpty(), c.notice.isEmpty());

        if (c.notice.isEmpty())
        {
            EXPECT_EQ (lastPageCall().find (" trial") != std::string::npos, juce::String (c.product) == monthly);
        }

        billing().closeWorkspacePaylink();
    }

    // A subscription state that never loaded refuses every plan.
    service.on ("POST", subscriptionsPath, FakeReply::json ({}, 500));
    ++state().counters->sessionGeneration;
    open (monthly);
    EXPECT_EQ (billing().billingNotice(), billingMessage::statusUnchecked);
}

TEST_F (WorkspaceCheckoutTest, AProductChosenBeforeSignInOpensAfterItWithoutTrial)
{
    open (creditsPriceId);
    billing().closeWorkspacePaylink();
    editor->session.account = {};
    processor->setAccountAccess ({}, {});

    open (monthly, true);
    EXPECT_EQ (billing().pendingCheckoutProduct, monthly);
    EXPECT_TRUE (editor->signInPage);
    EXPECT_EQ (billing().checkoutStatus(), "");

    editor->signIn ("ada", tokenA);
    billing().requestMonthlySubscription();
    test::settleBackgroundWork();
    billing().openPendingCheckout();
    test::settleBackgroundWork();
    EXPECT_EQ (billing().pendingCheckoutProduct, "");
    EXPECT_EQ (billing().checkoutStatus(), "opening");
    EXPECT_TRUE (lastPageCallStarts ("openAuthenticatedPlan price_monthly1"));
    EXPECT_EQ (lastPageCall().find (" trial"), std::string::npos);
}

TEST_F (WorkspaceCheckoutTest, ThePageOnScreenShowsItsFailuresInItsTitle)
{
    open (creditsPriceId, false, false);
    ASSERT_TRUE (billing().paymentPageVisible());
    EXPECT_EQ (billing().paymentTitleText(), billingMessage::titleCheckout);
    EXPECT_FALSE (editor->workspacePageVisible);

    page().handlers.onLoadError();
    EXPECT_EQ (billing().paymentTitleText(), billingMessage::titleBillingFailed);
    EXPECT_TRUE (billing().paymentPageVisible());

    browserOpens = false;
    page().handlers.onOpenExternal (juce::URL ("https://billing.example/x"));
    EXPECT_EQ (billing().paymentTitleText(), billingMessage::titleBrowserFailed);

    page().acceptLinks = false;
    billing().closeWorkspacePaylink();
    open (creditsPriceId, false, false);
    EXPECT_EQ (billing().paymentTitleText(), billingMessage::titleBillingUnavailable);
}

TEST_F (WorkspaceCheckoutTest, TheSubscriptionPageSitsBelowThePagesHeaderAndReportsBack)
{
    open ("subscription");
    ASSERT_TRUE (billing().subscriptionVisible());
    EXPECT_EQ (lastPageCall(), "openSubscription ada token-a");
    EXPECT_TRUE (editor->workspacePageVisible);
    EXPECT_FALSE (billing().paymentHeaderVisible());
    EXPECT_EQ (page().getBounds(), juce::Rectangle<int> (0, 116, 800, 484));

    billing().setSubscriptionPageTop (39.5);
    billing().setSubscriptionPageTop (60.2);
    EXPECT_EQ (page().getY(), 61);

    page().handlers.onClose();
    EXPECT_FALSE (billing().subscriptionVisible());
    EXPECT_EQ (editor->calls.back(), "showWorkspaceUtility account");
}

TEST_F (WorkspaceCheckoutTest, TheHeaderIsLaidOutAboveThePage)
{
    open (creditsPriceId, false, false);
    ASSERT_TRUE (billing().paymentHeaderVisible());
    editor->layoutEditor();

    const auto layout = paymentPageLayout (800, 600, false, 116);
    EXPECT_EQ (layout.back, juce::Rectangle<int> (20, 4, 132, 36));
    EXPECT_EQ (layout.title, juce::Rectangle<int> (166, 4, 614, 36));
    EXPECT_EQ (layout.page, juce::Rectangle<int> (0, 44, 800, 556));
    EXPECT_EQ (page().getBounds(), layout.page);

    const auto tiny = paymentPageLayout (30, 20, false, 116);
    EXPECT_EQ (tiny.back, juce::Rectangle<int> (20, 4, 0, 12));
    EXPECT_EQ (tiny.page, juce::Rectangle<int> (0, 20, 30, 0));
}

TEST_F (WorkspaceCheckoutTest, AnAppExtensionOpensNothing)
{
    auto extension = test::makeProcessor (juce::AudioProcessor::wrapperType_AudioUnitv3, false);
    test::BillingTestEditor extensionEditor (extension->account);
    extensionEditor.signIn ("ada", tokenA);

    extensionEditor.billing->openWorkspacePaylink (creditsPriceId, false, true);
    EXPECT_EQ (extensionEditor.billing->billingNotice(), billingMessage::appExtension);
    EXPECT_EQ (extensionEditor.stubPage, nullptr);
    test::settleBackgroundWork();
    EXPECT_EQ (requestsTo ("GET", productsPath), 0u);
}

TEST_F (WorkspaceCheckoutTest, AFailedLinkRequestInTheBackgroundMarksTheServiceUnreachable)
{
    service.on ("POST", payLinkPath, FakeReply::json ({}, 503));
    open (creditsPriceId);
    EXPECT_EQ (billing().billingNotice(), billingMessage::linkRequestFailed);
    EXPECT_EQ (billing().checkoutStatus(), "");
    EXPECT_FALSE (processor->account.serviceAvailable());
}
} // namespace
} // namespace teqo
