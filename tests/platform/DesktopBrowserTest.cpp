#include "platform/DesktopBrowser.h"

#include "commands/AccountConnectionCommand.h"
#include "editor/AccountPageCallbacks.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/StandInOpener.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using teqo::test::runMessageLoopUntil;

//==============================================================================
struct AddressCase
{
    const char* name;
    juce::String given;
    const char* passed;  // the one argument after "xdg-open"; null when the address is refused
};

void PrintTo (const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrowserAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P (BrowserAddresses, AreRefusedOrPassedAsOneArgument)
{
    const auto& c = GetParam();
    teqo::test::RecordingBrowser recorder;
    const auto result = teqo::openInDesktopBrowser (juce::URL (c.given), recorder.starter());

    if (c.passed == nullptr)
    {
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().endsWithChar ('.')) << result.getErrorMessage();
        EXPECT_TRUE (recorder.started.empty());
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (recorder.started.size(), 1u);
    EXPECT_EQ (recorder.started.front(), juce::StringArray ({ "xdg-open", c.passed }));
}

INSTANTIATE_TEST_SUITE_P (
    Addresses, BrowserAddresses,
    ::testing::Values (
        AddressCase { "servicePage", "https://teqo.test/news?id=1#top", "https://teqo.test/news?id=1#top" },
        AddressCase { "withPort", "https://teqo.test:8443/library", "https://teqo.test:8443/library" },
        AddressCase { "hostOnly", "https://teqo.test", "https://teqo.test" },
        // The addresses that ran commands through the shell.
        AddressCase { "commandSubstitution", "https://checkout.stripe.com/c/pay/$(touch /tmp/x)", nullptr },
        AddressCase { "commandSubstitutionWithoutSpaces", "https://checkout.stripe.com/c/pay/$(touch${IFS}x)",
                      "https://checkout.stripe.com/c/pay/$(touch$%7BIFS%7Dx)" },
        AddressCase { "closingQuote", "https://checkout.stripe.com/c/pay/\";touch /tmp/x;\"", nullptr },
        AddressCase { "closingQuoteWithoutSpaces", "https://checkout.stripe.com/c/pay/\";touch${IFS}x;\"",
                      "https://checkout.stripe.com/c/pay/%22;touch$%7BIFS%7Dx;%22" },
        // One of each shell metacharacter in the path: what a URL holds stays, the rest is escaped.
        AddressCase { "doubleQuote", "https://teqo.test/a\"b", "https://teqo.test/a%22b" },
        AddressCase { "singleQuote", "https://teqo.test/a'b", "https://teqo.test/a'b" },
        AddressCase { "backtick", "https://teqo.test/a`id`b", "https://teqo.test/a%60id%60b" },
        AddressCase { "dollar", "https://teqo.test/a$HOME", "https://teqo.test/a$HOME" },
        AddressCase { "semicolon", "https://teqo.test/a;id", "https://teqo.test/a;id" },
        AddressCase { "pipe", "https://teqo.test/a|id", "https://teqo.test/a%7Cid" },
        AddressCase { "ampersand", "https://teqo.test/a&id", "https://teqo.test/a&id" },
        AddressCase { "backslash", "https://teqo.test/a\\b", "https://teqo.test/a%5Cb" },
        AddressCase { "newline", "https://teqo.test/a\nid", nullptr },
        // The framework escapes the query and the fragment itself.
        AddressCase { "metacharactersInQuery", "https://teqo.test/?q=`id`;$x", "https://teqo.test/?q=%60id%60%3B%24x" },
        AddressCase { "newlineInFragment", "https://teqo.test/#a\nb", "https://teqo.test/#a%0Ab" },
        // A parameter without a value stays, wherever it stands.
        AddressCase { "parameterWithoutValue", "https://teqo.test/news?flag&id=1", "https://teqo.test/news?flag&id=1" },
        AddressCase { "emptyParameterFirst", "https://teqo.test/news?&id=1", "https://teqo.test/news?&id=1" },
        AddressCase { "tab", "https://teqo.test/a\tb", nullptr },
        AddressCase { "delete", "https://teqo.test/a\x7f", nullptr },
        AddressCase { "noBreakSpace", juce::String::fromUTF8 ("https://teqo.test/a\xc2\xa0" "b"), nullptr },
        AddressCase { "lineSeparator", juce::String::fromUTF8 ("https://teqo.test/a\xe2\x80\xa8" "b"), nullptr },
        AddressCase { "letterOutsideAscii", juce::String::fromUTF8 ("https://teqo.test/caf\xc3\xa9"), "https://teqo.test/caf%C3%A9" },
        AddressCase { "wholeEscapeKept", "https://teqo.test/%41%2f", "https://teqo.test/%41%2f" },
        AddressCase { "lonePercentEscaped", "https://teqo.test/100%", "https://teqo.test/100%25" },
        // Anything but https to a plain host.
        AddressCase { "plainHttp", "http://teqo.test/", nullptr },
        AddressCase { "schemeInCapitals", "HTTPS://teqo.test/", nullptr },
        AddressCase { "localFile", "file:///etc/passwd", nullptr },
        AddressCase { "script", "javascript:alert(1)", nullptr },
        AddressCase { "productScheme", "teqo://payment/https%3A%2F%2Fteqo.test", nullptr },
        AddressCase { "optionLike", "--help", nullptr },
        AddressCase { "empty", "", nullptr },
        AddressCase { "noHost", "https:///etc/passwd", nullptr },
        AddressCase { "userBeforeHost", "https://teqo.test@evil.test/", nullptr },
        AddressCase { "emptyLabel", "https://teqo..test/", nullptr },
        AddressCase { "literalAddress", "https://[::1]/", nullptr },
        AddressCase { "portZero", "https://teqo.test:0/", nullptr },
        AddressCase { "portTooLarge", "https://teqo.test:65536/", nullptr },
        AddressCase { "emptyPort", "https://teqo.test:/", nullptr },
        AddressCase { "substitutionInHost", "https://$(id).test/", nullptr }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (BrowserAddressCheck, GivesBackWhatItLetThroughUnchanged)
{
    for (const auto* given : { "https://checkout.stripe.com/c/pay/\";touch${IFS}x;\"", "https://teqo.test/a`b`?q=`c`#d e",
                               "https://t?ttps://t?&op.tths:/td/qe=&op.tths:/td/qe=1#" })
    {
        juce::String once, twice;
        ASSERT_TRUE (teqo::browserAddressOf (juce::URL (given), once).wasOk()) << given;
        ASSERT_TRUE (teqo::browserAddressOf (juce::URL (once), twice).wasOk()) << once;
        EXPECT_EQ (twice, once);
    }
}

//==============================================================================
class StandInOpener : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (opener.ready); }

    juce::StringArray startedArguments() { return opener.startedArguments(); }

    teqo::test::StandInOpener opener;
    const juce::File& marker = opener.marker;
};

// The hostile addresses that pass the check, each naming the marker file.
juce::StringArray hostileAddresses (const teqo::test::StandInOpener& opener)
{
    const auto path = opener.marker.getFullPathName();
    return { opener.hostileAddress ("https://checkout.stripe.com/c/pay/"),
             "https://teqo.test/`touch${IFS}" + path + "`",
             "https://teqo.test/\";touch${IFS}" + path + ";\"",
             "https://teqo.test/';touch${IFS}" + path + ";'" };
}

TEST_F (StandInOpener, GetsTheAddressAsOneArgumentAndNoCommandRuns)
{
    for (const auto& given : hostileAddresses (opener))
    {
        juce::String expected;
        ASSERT_TRUE (teqo::browserAddressOf (juce::URL (given), expected).wasOk()) << given;

        const auto result = teqo::openInDesktopBrowser (juce::URL (given));
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (startedArguments(), juce::StringArray (expected)) << given;
        EXPECT_FALSE (marker.exists()) << given;
    }
}

// Every opener the product wires by default goes the same way.
TEST_F (StandInOpener, IsWhatTheProductsOpenersStart)
{
    const std::vector<std::pair<const char*, std::function<bool (const juce::URL&)>>> openers {
        { "desktopBrowserOpener", teqo::desktopBrowserOpener() },
        { "editor's workspaceOpenUrl", teqo::defaultWorkspaceOpenUrl() },
        { "linked providers' openUrl", teqo::AccountConnectionServices::standard().openUrl },
    };

    for (const auto& [name, open] : openers)
    {
        const auto given = hostileAddresses (opener)[0];
        juce::String expected;
        ASSERT_TRUE (teqo::browserAddressOf (juce::URL (given), expected).wasOk());

        EXPECT_TRUE (open (juce::URL (given))) << name;
        EXPECT_EQ (startedArguments(), juce::StringArray (expected)) << name;
        EXPECT_FALSE (marker.exists()) << name;
    }
}

TEST (DesktopBrowser, ReportsAnOpenerThatIsNotThere)
{
    const auto emptyFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("teqo-no-opener", "", false);
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto* path = std::getenv ("PATH");
    const juce::String savedPath (path != nullptr ? path : "");
    ::setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);

    const auto result = teqo::openInDesktopBrowser (juce::URL ("https://teqo.test/"));

    ::setenv ("PATH", savedPath.toRawUTF8(), 1);
    emptyFolder.deleteRecursively();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("xdg-open")) << result.getErrorMessage();
}
} // namespace
