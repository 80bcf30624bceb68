#pragma once

// The X headers' macros (None, Bool, Status) break the names of headers read after them: a
// source includes this after every other header.
#include <juce_gui_extra/juce_gui_extra.h>

#include <dlfcn.h>

#include <X11/Xlib.h>

namespace teqo::test
{
// A connection of our own to the X server, as another program has, with a plain window of its
// own. The framework loads Xlib at run time and the tests link none, so this loads it too.
// A source that includes this builds alone: the X headers' macros would reach the sources after
// it in a batch.
class ForeignXClient
{
public:
    ForeignXClient()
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
        sendEvent = reinterpret_cast<Status (*) (Display*, Window, Bool, long, XEvent*)> (::dlsym (library, "XSendEvent"));

        if (openDisplay == nullptr || closeDisplay == nullptr || rootWindow == nullptr || createWindow == nullptr
            || destroyWindow == nullptr || sync == nullptr || sendEvent == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        window = createWindow (display, rootWindow (display), 0, 0, 320, 240, 0, 0, 0);
        sync (display, False);
    }

    ~ForeignXClient()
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

    ForeignXClient (const ForeignXClient&) = delete;
    ForeignXClient& operator= (const ForeignXClient&) = delete;

    bool ready() const { return window != 0; }
    Window id() const { return window; }
    Window root() const { return rootWindow (display); }

    // Sends the event to the clients that selected `mask` on `target`, and returns once the
    // server has delivered it: it then sits in their connections, read or not.
    bool send (Window target, long mask, XEvent event)
    {
        return sendEvent (display, target, False, mask, &event) != 0 && sync (display, False) != 0;
    }

private:
    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Window (*rootWindow) (Display*) = nullptr;
    Window (*createWindow) (Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    int (*destroyWindow) (Display*, Window) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    Display* display = nullptr;
    Window window = 0;
};
} // namespace teqo::test
