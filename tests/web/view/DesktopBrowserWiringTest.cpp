// The product's own openers, as the editor and the web views wire them, with a stand-in
// "xdg-open" first on PATH: a hostile address from a page reaches it as one argument and runs
// no command.

#include "tests/web/view/EditorTestSupport.h"

#include "platform/DesktopBrowser.h"
#include "service/ServiceConfig.h"
#include "tests/support/StandInOpener.h"
#include "web/AccountWebViews.h"

namespace
{
using teqo::test::EditorHarness;

juce::String checkedAddress (const juce::String& given)
{
    juce::String address;
    teqo::browserAddressOf (juce::URL (given), address);
    return address;
}

TEST (DesktopBrowserWiring, TheEditorOpensAnAnnouncementWithoutAShell)
{
    TEQO_REQUIRE_DISPLAY();
    teqo::test::StandInOpener opener;
    ASSERT_TRUE (opener.ready);
    EditorHarness h;
    auto& editor = h.openOnPresentedPage();
    h.processor->serviceConnection.finishProbe (h.processor->serviceConnection.beginProbe(), true);

    const auto given = opener.hostileAddress (teqo::serviceWebBaseUrl() + "/");
    auto command = juce::var (new juce::DynamicObject());
    command.getDynamicObject()->setProperty ("version", 1);
    command.getDynamicObject()->setProperty ("action", "openAnnouncement");
    command.getDynamicObject()->setProperty ("url", given);
    editor.handleWorkspaceCommand (command);

    EXPECT_EQ (opener.startedArguments(), juce::StringArray (checkedAddress (given)));
    EXPECT_FALSE (opener.marker.exists());
}

TEST (DesktopBrowserWiring, TheLibraryViewOpensAnUpdatePageWithoutAShell)
{
    TEQO_REQUIRE_DISPLAY();
    teqo::test::StandInOpener opener;
    ASSERT_TRUE (opener.ready);
    LibraryWebComponent library;
    library.handlePageFinished (teqo::serviceWebUrl ("/library"));

    EXPECT_FALSE (library.handleNavigation (opener.hostileAddress ("teqo://update/")));

    EXPECT_EQ (opener.startedArguments(), juce::StringArray (checkedAddress (opener.hostileAddress (teqo::serviceWebBaseUrl() + "/"))));
    EXPECT_FALSE (opener.marker.exists());
}
} // namespace
