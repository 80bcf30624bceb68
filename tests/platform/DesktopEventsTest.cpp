// The framework's event loop as it serves the X server's events to our windows.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include "tests/support/ForeignXClient.h"

namespace
{
class ClickedWindow final : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        ++paints;
    }

    void mouseDown (const juce::MouseEvent&) override { ++presses; }

    int paints = 0;
    int presses = 0;
};

// A click that reaches the program while its message thread waits for a reply of the X server
// is read in with that reply, into Xlib's queue, and the connection's socket then has nothing
// to read. The click must still be handled although nothing arrives after it: a quiet window
// otherwise took it minutes later, or never.
TEST (DesktopEvents, AClickReadInWithAReplyIsHandledThoughNothingFollowsIt)
{
    TEQO_REQUIRE_DISPLAY();
    teqo::test::ForeignXClient otherProgram;
    ASSERT_TRUE (otherProgram.ready());

    ClickedWindow window;
    window.setBounds (0, 0, 200, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return window.paints > 0; }));
    ASSERT_TRUE (teqo::test::deliverPostedMessages());

    XEvent press {};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = (Window) reinterpret_cast<juce::pointer_sized_uint> (window.getWindowHandle());
    press.xbutton.root = otherProgram.root();
    press.xbutton.x = press.xbutton.x_root = 20;
    press.xbutton.y = press.xbutton.y_root = 20;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    auto release = press;
    release.xbutton.type = ButtonRelease;
    release.xbutton.state = Button1Mask;
    ASSERT_TRUE (otherProgram.send (press.xbutton.window, ButtonPressMask, press));
    ASSERT_TRUE (otherProgram.send (press.xbutton.window, ButtonReleaseMask, release));

    // Asking whether the window shows reads one of its properties: a round trip of the
    // program's own connection, which reads the click in ahead of the reply.
    ASSERT_TRUE (window.isShowing());
    EXPECT_EQ (window.presses, 0);

    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return window.presses == 1; }, 10000))
        << "The click was still waiting in the program's queue of X events.";
}
} // namespace
