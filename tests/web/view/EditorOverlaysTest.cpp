// The editor with its real overlays: the drawer opened by the page's command and closed by the
// editor's end.

#include "tests/web/view/EditorTestSupport.h"

#include "editor/WorkspaceDrawerOverlay.h"
#include "editor/WorkspaceTimelineTransition.h"

namespace
{
using teqo::test::EditorHarness;
using teqo::test::runMessageLoopUntil;

juce::var actionCommand (const char* action)
{
    auto object = juce::var (new juce::DynamicObject());
    object.getDynamicObject()->setProperty ("version", 1);
    object.getDynamicObject()->setProperty ("action", action);
    return object;
}

TEST (EditorOverlays, ThePageOpensTheDrawerAndAClosingEditorRunsNoPendingSignOut)
{
    TEQO_REQUIRE_DISPLAY();
    EditorHarness h;
    h.seams.makeOverlays = [] { return teqo::workspaceOverlays(); };
    auto& editor = h.openOnPresentedPage();
    editor.setBounds (0, 0, 975, 905);
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto& drawer = dynamic_cast<WorkspaceDrawerOverlay&> (*editor.overlays.drawer);

    editor.handleWorkspaceCommand (actionCommand ("openDrawer"));
    ASSERT_TRUE (drawer.isOpen());
    EXPECT_TRUE (drawer.isOnDesktop());
    EXPECT_EQ (drawer.getBounds().withPosition (0, 0), editor.getLocalBounds());
    EXPECT_TRUE (drawer.signedIn()) << "the drawer reads the editor's state object";
    h.now += 180.0;
    drawer.advanceAnimation (h.now);
    EXPECT_FALSE (drawer.animating);

    // Sign out is pending until the close slide ends; the editor goes before it does.
    drawer.authButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! drawer.isOpen(); }));
    h.now += 70.0;
    drawer.advanceAnimation (h.now);
    h.close();
    ASSERT_TRUE (teqo::test::deliverPostedMessages());
    EXPECT_EQ (h.processor->accountToken, "tok") << "still signed in";
}

TEST (EditorOverlays, TheDrawersAudioPageIsOnlyTheStandalonePrograms)
{
    EditorHarness h;
    h.seams.makeOverlays = [] { return teqo::workspaceOverlays(); };
    auto& editor = h.openOnPresentedPage();
    auto& drawer = dynamic_cast<WorkspaceDrawerOverlay&> (*editor.overlays.drawer);

    editor.handleWorkspaceCommand (actionCommand ("audioSettings"));
    EXPECT_EQ (drawer.audioSettings, nullptr) << "no audio page in the plug-in";
    EXPECT_FALSE (drawer.isOpen());
}
} // namespace
