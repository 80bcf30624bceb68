// The framework's embedding of another program's window, which holds each web view's page on
// Linux.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "tests/support/ForeignXClient.h"

namespace
{
// When the embedded program resizes its window, the embedding posts its own resize to the
// message thread. A web view closed before that post runs (an editor closed right after its
// page's window changed size) must not have it run on the deleted view.
TEST (EmbeddedWindow, ClosingItWithTheEmbeddedWindowsResizeStillPostedIsSafe)
{
    TEQO_REQUIRE_DISPLAY();
    teqo::test::ForeignXClient client;
    ASSERT_TRUE (client.ready());

    juce::Component window;
    window.setBounds (0, 0, 320, 240);
    window.addToDesktop (0);
    window.setVisible (true);

    auto embedded = std::make_unique<juce::XEmbedComponent> (client.id(), false, false);
    embedded->setBounds (window.getLocalBounds());
    window.addAndMakeVisible (*embedded);

    // The event as the X server delivers it when the embedded window's size changes.
    XEvent resized {};
    resized.xconfigure.type = ConfigureNotify;
    resized.xconfigure.event = client.id();
    resized.xconfigure.window = client.id();
    resized.xconfigure.width = 200;
    resized.xconfigure.height = 100;
    ASSERT_TRUE (juce::juce_handleXEmbedEvent (window.getPeer(), &resized));

    embedded.reset();
    EXPECT_TRUE (teqo::test::deliverPostedMessages());
}
} // namespace
