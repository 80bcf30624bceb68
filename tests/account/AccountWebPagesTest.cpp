#include "account/AccountWebPages.h"
#include "account/PaymentPagePolicy.h"
#include "service/ServiceConfig.h"
#include "tests/support/FakeService.h"
#include "tests/support/RecordingBrowser.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
struct DecodeCase
{
    const char* name;
    juce::String text, decoded;
};

class UrlDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P (UrlDecoding, DecodesOnlyWholeEscapes)
{
    EXPECT_EQ (urlDecode (GetParam().text), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, UrlDecoding,
    ::testing::Values (DecodeCase { "mixed", "a+b%41%62%zz%4", "a bAb%zz%4" },
                       DecodeCase { "percentAtTheEnd", "50%", "50%" },
                       DecodeCase { "oneDigitAtTheEnd", "%4", "%4" },
                       DecodeCase { "secondDigitNotHex", "%4g1", "%4g1" },
                       DecodeCase { "upperAndLowerHex", "%2f%2F", "//" },
                       DecodeCase { "escapedPercent", "%2541", "%41" },
                       DecodeCase { "empty", "", "" }),
    [] (const auto& row) { return std::string (row.param.name); });

struct PageCommandCase
{
    const char* name;
    juce::String url;
    juce::String command, argument;
    int creditsPerSecond;
};

class CommandUrls : public ::testing::TestWithParam<PageCommandCase> {};

TEST_P (CommandUrls, SplitIntoCommandArgumentAndRate)
{
    const auto command = accountPageCommand (GetParam().url);
    ASSERT_TRUE (command.has_value());
    EXPECT_EQ (command->name, GetParam().command);
    EXPECT_EQ (command->argument, GetParam().argument);
    EXPECT_EQ (command->creditsPerSecond, GetParam().creditsPerSecond);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, CommandUrls,
    ::testing::Values (PageCommandCase { "selectVoice", "teqo://selectvoice/Warm%20Alto?cps=12", "selectvoice", "Warm%20Alto", 12 },
                       PageCommandCase { "noQuery", "teqo://selectvoice/Alto", "selectvoice", "Alto", 0 },
                       PageCommandCase { "rateStartsWithALetter", "teqo://selectvoice/Alto?cps=a1", "selectvoice", "Alto", 0 },
                       PageCommandCase { "firstOfTwo", "teqo://selectvoice/Alto?cps=7&cps=9", "selectvoice", "Alto", 7 },
                       PageCommandCase { "otherParameterFirst", "teqo://selectvoice/Alto?xcps=3&cps=-4x", "selectvoice", "Alto", -4 },
                       PageCommandCase { "hugeRate", "teqo://selectvoice/Alto?cps=99999999999", "selectvoice", "Alto", 2147483647 },
                       PageCommandCase { "fragmentDropped", "teqo://payment/abc#frag", "payment", "abc", 0 },
                       PageCommandCase { "bareCommand", "teqo://closebrowser", "closebrowser", "", 0 },
                       PageCommandCase { "deepArgument", "teqo://update/releases/2.1?x=1", "update", "releases/2.1", 0 }),
    [] (const auto& row) { return std::string (row.param.name); });

// The older pages' commands, with a page of the service's web host loaded or not.
class PageCommands : public ::testing::Test
{
protected:
    const test::ScopedServiceEnvironment environment { "https://api.teqo.test", "https://teqo.test:8443", "" };
    AccountPageCommands commands;
    std::vector<juce::String> calls;

    void SetUp() override
    {
        commands.onSelectVoice = [this] (const juce::String& voice, int rate) { calls.push_back ("select " + voice + " " + juce::String (rate)); };
        commands.onVoiceSelected = [this] { calls.push_back ("selected"); };
        commands.onPayment = [this] (const juce::String& link) { calls.push_back ("payment " + link); };
        commands.onCloseBrowser = [this] { calls.push_back ("close"); };
        commands.openPage = [this] (const juce::URL& url) { calls.push_back ("open " + url.toString (true)); return true; };
    }
};

TEST_F (PageCommands, AreNeverLoadedAndActOnlyForTheServicesPage)
{
    for (const auto* url : { "https://teqo.test:8443/library", "about:blank", "https://elsewhere.test/" })
        EXPECT_TRUE (commands.handleNavigation (url)) << url;

    commands.handlePageFinished ("https://teqo.test:8443/library");
    for (const auto* url : { "teqo://selectvoice/Warm%20Alto?cps=12", "teqo://payment/https%3A%2F%2Fpay", "teqo://closebrowser",
                             "teqo://update/download", "teqo://appleAppStore/x", "teqo://applePaylink/y", "teqo://unknown" })
        EXPECT_FALSE (commands.handleNavigation (url)) << url;

    EXPECT_EQ (calls, (std::vector<juce::String> { "select Warm%20Alto 12", "selected", "payment https%3A%2F%2Fpay", "close",
                                                   "open https://teqo.test:8443/download" }));
}

struct PageOriginCase
{
    const char* name;
    std::vector<juce::String> events;  // "finished <url>" or "load <url>"
    bool acts;
};

class CommandOrigins : public PageCommands, public ::testing::WithParamInterface<PageOriginCase> {};

TEST_P (CommandOrigins, DecideWhetherACommandIsActedOn)
{
    for (const auto& event : GetParam().events)
    {
        const auto url = event.fromFirstOccurrenceOf (" ", false, false);
        if (event.startsWith ("finished"))
            commands.handlePageFinished (url);
        else
            commands.handleNavigation (url);
    }

    EXPECT_FALSE (commands.handleNavigation ("teqo://selectvoice/Alto?cps=1"));
    EXPECT_EQ (! calls.empty(), GetParam().acts);
}

INSTANTIATE_TEST_SUITE_P (
    Pages, CommandOrigins,
    ::testing::Values (
        PageOriginCase { "servicePage", { "finished https://teqo.test:8443/library" }, true },
        PageOriginCase { "serviceHostInCapitals", { "finished HTTPS://TEQO.TEST:8443/library" }, true },
        PageOriginCase { "nothingLoadedYet", {}, false },
        PageOriginCase { "otherHost", { "finished https://evil.test/library" }, false },
        PageOriginCase { "plainHttp", { "finished http://teqo.test:8443/library" }, false },
        PageOriginCase { "otherPort", { "finished https://teqo.test/library" }, false },
        PageOriginCase { "hostAsUserName", { "finished https://teqo.test:8443@evil.test/" }, false },
        PageOriginCase { "hostAsPrefix", { "finished https://teqo.test:84430/" }, false },
        PageOriginCase { "anotherSiteStartsLoading", { "finished https://teqo.test:8443/library", "load https://evil.test/" }, false },
        PageOriginCase { "theServicesNextPage", { "finished https://teqo.test:8443/library", "load https://teqo.test:8443/pay" }, true },
        PageOriginCase { "providersCheckout", { "finished https://checkout.stripe.com/c/pay/cs_1" }, true },
        PageOriginCase { "providersBillingPortal", { "finished https://billing.stripe.com/p/session/1" }, true },
        PageOriginCase { "providerHostAsPrefix", { "finished https://checkout.stripe.com.evil.test/" }, false },
        PageOriginCase { "providersOtherHost", { "finished https://stripe.com/" }, false },
        PageOriginCase { "anotherSiteAfterTheProvider", { "finished https://checkout.stripe.com/c/pay/cs_1", "load https://evil.test/" }, false }),
    [] (const auto& row) { return std::string (row.param.name); });

// "update" opens its argument below the service's web host in the desktop browser: a page's
// hostile argument reaches the opener as one argument or not at all.
TEST_F (PageCommands, UpdateHandsTheBrowserOneCheckedArgument)
{
    test::RecordingBrowser browser;
    commands.openPage = browser.opener();
    commands.handlePageFinished ("https://teqo.test:8443/library");

    test::expectEachMetacharacterPassedChecked (
        browser, [&] (const juce::String& character) { commands.handleNavigation ("teqo://update/a" + character + "b"); },
        "https://teqo.test:8443/a", "b");

    commands.handleNavigation ("teqo://update/$(touch${IFS}x)");
    commands.handleNavigation ("teqo://update/%24(touch%20x)");
    commands.handleNavigation ("teqo://update/\";touch x;\"");
    EXPECT_EQ (browser.started, (std::vector<juce::StringArray> { { "xdg-open", "https://teqo.test:8443/$(touch$%7BIFS%7Dx)" },
                                                                  { "xdg-open", "https://teqo.test:8443/%24(touch%20x)" } }));
}

TEST (AccountPageNavigations, RefuseEveryCommandAndCloseOnlyForCloseBrowser)
{
    struct Row
    {
        const char* url;
        bool allow, close;
    };
    for (const auto& row : { Row { "https://teqo.app/signup", true, false }, Row { "about:blank", true, false },
                             Row { "teqo://closebrowser", false, true }, Row { "teqo://closebrowser/now?x=1", false, true },
                             Row { "teqo://selectvoice/a", false, false }, Row { "teqo://close", false, false } })
    {
        const auto navigation = accountPageNavigation (row.url);
        EXPECT_EQ (navigation.allow, row.allow) << row.url;
        EXPECT_EQ (navigation.close, row.close) << row.url;
    }
}
} // namespace
} // namespace teqo
