// The drawer over a real web view, read back from the X server: the web engine draws its page in
// a native window of its own, so only the screen shows whether the drawer's window covers it.
// The screenshot is saved beside the test executable; nothing compares against it.

#include "editor/WorkspaceDrawerOverlay.h"

#include "tests/support/TestSupport.h"
#include "tests/web/view/TestPage.h"

#include <gtest/gtest.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <dlfcn.h>

// After GoogleTest and the framework: the X11 declarations' macros clash with both.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress

namespace
{
using teqo::test::runMessageLoopUntil;

// Reads rectangles of the screen through Xlib's own XGetImage.
class ScreenReader
{
public:
    ScreenReader()
    {
        x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        openDisplay = reinterpret_cast<Display* (*) (const char*)> (::dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (Display*)> (::dlsym (x11, "XCloseDisplay"));
        rootWindow = reinterpret_cast<Window (*) (Display*)> (::dlsym (x11, "XDefaultRootWindow"));
        getImage = reinterpret_cast<XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int)> (
            ::dlsym (x11, "XGetImage"));
        sync = reinterpret_cast<int (*) (Display*, int)> (::dlsym (x11, "XSync"));

        if (openDisplay != nullptr && closeDisplay != nullptr && rootWindow != nullptr && getImage != nullptr && sync != nullptr)
            display = openDisplay (nullptr);
    }

    ~ScreenReader()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool ready() const { return display != nullptr; }

    juce::Image grab (juce::Rectangle<int> area)
    {
        sync (display, 0);
        auto* grabbed = getImage (display, rootWindow (display), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                  (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

        if (grabbed == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (grabbed, x, y);
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & grabbed->red_mask) >> 16),
                                                      (juce::uint8) ((pixel & grabbed->green_mask) >> 8),
                                                      (juce::uint8) (pixel & grabbed->blue_mask)));
            }
        }

        XDestroyImage (grabbed);
        return image;
    }

private:
    void* x11 = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Window (*rootWindow) (Display*) = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
    int (*sync) (Display*, int) = nullptr;
};

float brightness (juce::Colour c)
{
    return (float) (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

TEST (WorkspaceDrawerOnScreen, CoversTheWebPageWithItsSheetAndScrimUntilEscape)
{
    TEQO_REQUIRE_DISPLAY();
    ScreenReader screen;
    ASSERT_TRUE (screen.ready());

    const auto page = teqo::test::testPage();
    juce::Component editor;
    auto view = std::make_unique<juce::WebBrowserComponent> (
        juce::WebBrowserComponent::Options().withNativeIntegrationEnabled().withResourceProvider (page.files));
    auto& browser = *view;
    const juce::Rectangle<int> onScreen (80, 80, 975, 700);
    editor.setBounds (onScreen);
    editor.addAndMakeVisible (browser);
    browser.setBounds (editor.getLocalBounds());
    editor.addToDesktop (0);
    editor.setVisible (true);
    browser.goToURL (page.url);

    // The page has loaded and its white shows on the screen.
    ASSERT_TRUE (teqo::test::waitForPage (browser, [] (const juce::var& ready) { return ready.toString() == "complete"; },
                                          "document.readyState"));
    const juce::Point<int> pagePoint (200, 400);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return brightness (screen.grab (onScreen).getPixelAt (pagePoint.x, pagePoint.y)) > 240.0f; },
                                      teqo::test::pageTimeoutMilliseconds));

    WorkspaceDrawerOverlay drawer;
    drawer.getState = [] { return juce::JSON::parse (R"({"account": {"signedIn": true, "username": "ana"}, "credits": {"balance": 1200}})"); };
    drawer.systemReducedMotion = [] { return true; };
    drawer.attachToEditor (editor);
    drawer.setOpen (true, true);
    ASSERT_TRUE (drawer.isOnDesktop());

    // A spot of the sheet clear of its text, and its title line.
    const juce::Point<int> sheetPoint (975 - 360 + 5, 700 - 30);
    const juce::Rectangle<int> title (975 - 360 + 20, 18, 274, 32);
    juce::Image shot;
    const auto inkPixelsOfTitle = [&]
    {
        auto ink = 0;
        for (int y = title.getY(); y < title.getBottom(); ++y)
            for (int x = title.getX(); x < title.getRight(); ++x)
                ink += brightness (shot.getPixelAt (x, y)) > 200.0f ? 1 : 0;
        return ink;
    };

    // The sheet's background can reach the screen before its text does: wait for both.
    const auto covered = runMessageLoopUntil ([&]
    {
        shot = screen.grab (onScreen);
        return near (shot.getPixelAt (sheetPoint.x, sheetPoint.y), juce::Colour (0xff20202au), 3)
               && brightness (shot.getPixelAt (pagePoint.x, pagePoint.y)) < 150.0f
               && inkPixelsOfTitle() > 20;
    }, teqo::test::pageTimeoutMilliseconds);

    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("drawer-over-page.png");
    file.deleteFile();
    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (shot, out);

    ASSERT_TRUE (covered) << "sheet " << shot.getPixelAt (sheetPoint.x, sheetPoint.y).toDisplayString (false) << ", page "
                          << shot.getPixelAt (pagePoint.x, pagePoint.y).toDisplayString (false) << "; see " << file.getFullPathName();

    EXPECT_GT (inkPixelsOfTitle(), 20) << "the title \"Your TEQO\" in ink";

    // Escape closes it (no slide with reduced motion) and the page shows again.
    EXPECT_TRUE (drawer.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (drawer.isOnDesktop());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return brightness (screen.grab (onScreen).getPixelAt (pagePoint.x, pagePoint.y)) > 240.0f; },
                                      teqo::test::pageTimeoutMilliseconds));

    // The web view goes while its window is still on the screen.
    view.reset();
    editor.removeFromDesktop();
}
} // namespace
