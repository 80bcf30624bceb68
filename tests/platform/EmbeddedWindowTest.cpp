// The framework's embedding of another program's window, which holds each web view's page on
// Linux.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <dlfcn.h>
#include <memory>

#include <X11/Xlib.h>

namespace
{
// A plain window of a connection of our own to the X server: the embedded program's window.
class ForeignWindow
{
public:
    ForeignWindow()
    {
        library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        openDisplay = reinterpret_cast<Display* (*) (const char*)> (::dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (Display*)> (::dlsym (library, "XCloseDisplay"));
        rootWindow = reinterpret_cast<Window (*) (Display*)> (::dlsym (library, "XDefaultRootWindow"));
        createWindow = reinterpret_cast<Window (*) (Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long)> (
            ::dlsym (library, "XCreateSimpleWindow"));
        destroyWindow = reinterpret_cast<int (*) (Display*, Window)> (::dlsym (library, "XDestroyWindow"));
        sync = reinterpret_cast<int (*) (Display*, Bool)> (::dlsym (library, "XSync"));

        if (openDisplay == nullptr || closeDisplay == nullptr || rootWindow == nullptr || createWindow == nullptr
            || destroyWindow == nullptr || sync == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        window = createWindow (display, rootWindow (display), 0, 0, 320, 240, 0, 0, 0);
        sync (display, False);
    }

    ~ForeignWindow()
    {
        if (display != nullptr)
        {
            if (window != 0)
                destroyWindow (display, window);

            closeDisplay (display);
        }

        if (library != nullptr)
            ::dlclose (library);
    }

    bool ready() const { return window != 0; }
    Window id() const { return window; }

private:
    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Window (*rootWindow) (Display*) = nullptr;
    Window (*createWindow) (Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    int (*destroyWindow) (Display*, Window) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    Display* display = nullptr;
    Window window = 0;
};

// When the embedded program resizes its window, the embedding posts its own resize to the
// message thread. A web view closed before that post runs (an editor closed right after its
// page's window changed size) must not have it run on the deleted view.
TEST (EmbeddedWindow, ClosingItWithTheEmbeddedWindowsResizeStillPostedIsSafe)
{
    TEQO_REQUIRE_DISPLAY();
    ForeignWindow client;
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
