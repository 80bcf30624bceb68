// GoogleTest comes before the X11 declarations, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

// The X11 declarations of the framework are needed to read a window property back.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "platform/WorkspaceAppearance.h"
#include "tests/support/TestSupport.h"

namespace
{
const juce::Colour background { 0xff17151c };

juce::Component* findBackdrop (juce::Component& browser)
{
    for (auto* child : browser.getChildren())
        if (child->getName() == teqo::workspaceBrowserBackdropName)
            return child;

    return nullptr;
}

juce::String themeVariantOf (juce::Component& window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto handle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle());
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto property = x11->xInternAtom (display, "_GTK_THEME_VARIANT", False);
    const juce::XWindowSystemUtilities::GetXProperty value (display, handle, property, 0, 64, false, AnyPropertyType);

    if (! value.success || value.data == nullptr)
        return {};

    return juce::String::fromUTF8 (reinterpret_cast<const char*> (value.data), (int) value.numItems);
}

TEST (WorkspaceBrowserAppearance, LeavesABrowserWithoutItsPageWindowUnchanged)
{
    juce::Component browser;
    browser.setSize (300, 200);

    teqo::configureWorkspaceBrowser (browser, background);

    EXPECT_EQ (browser.getNumChildComponents(), 0);
}

TEST (WorkspaceBrowserAppearance, FillsBehindThePageWindowAndFollowsItsSize)
{
    TEQO_REQUIRE_DISPLAY();

    auto browser = std::make_unique<juce::Component>();
    juce::XEmbedComponent pageWindow (false, false);
    browser->addAndMakeVisible (pageWindow);
    browser->setSize (300, 200);

    teqo::configureWorkspaceBrowser (*browser, background);
    browser->setSize (500, 400);
    teqo::configureWorkspaceBrowser (*browser, background.brighter());

    auto* backdrop = findBackdrop (*browser);
    ASSERT_NE (backdrop, nullptr);
    EXPECT_EQ (browser->getNumChildComponents(), 2) << "configured twice, still one backdrop";
    EXPECT_EQ (browser->getIndexOfChildComponent (backdrop), 0) << "the backdrop lies behind the page";
    EXPECT_EQ (backdrop->getBounds(), browser->getLocalBounds());
    bool clicksSelf = true, clicksChildren = true;
    backdrop->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf) << "clicks pass through to the page";

    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    backdrop->paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (5, 5), background.brighter());

    // The browser owns its backdrop: deleting the browser deletes it too (leak checks see it).
    browser->removeChildComponent (&pageWindow);
    browser.reset();
}

TEST (StandaloneWindowAppearance, DarkensOnlyAWindowThatIsOnScreen)
{
    TEQO_REQUIRE_DISPLAY();

    juce::DocumentWindow window ("getTEQO", juce::Colours::white, juce::DocumentWindow::allButtons, false);
    window.setUsingNativeTitleBar (true);
    window.setSize (400, 300);

    teqo::configureStandaloneWindow (window, background);
    EXPECT_EQ (window.getBackgroundColour(), juce::Colours::white) << "not on screen yet";

    window.addToDesktop();
    teqo::configureStandaloneWindow (window, background);

    EXPECT_EQ (window.getBackgroundColour(), background);
    EXPECT_EQ (themeVariantOf (window), "dark");
}
} // namespace
