// The X11 declarations of the framework are needed to set a window property.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "platform/WorkspaceAppearance.h"

namespace teqo
{
namespace
{
// Paints the colour behind the embedded page window, covering the browser's own white
// placeholder, and lets every click through to the page. It belongs to the browser and
// goes away with it.
class BrowserBackdrop final : public juce::Component,
                              private juce::ComponentListener
{
public:
    explicit BrowserBackdrop (juce::Component& browserToFill)
        : browser (browserToFill)
    {
        setName (workspaceBrowserBackdropName);
        setInterceptsMouseClicks (false, false);
        setOpaque (true);
        browser.addComponentListener (this);
    }

    ~BrowserBackdrop() override
    {
        browser.removeComponentListener (this);
    }

    void setColour (juce::Colour newColour)
    {
        if (colour != newColour)
        {
            colour = newColour;
            repaint();
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (colour); }

private:
    void componentBeingDeleted (juce::Component&) override { delete this; }

    juce::Component& browser;
    juce::Colour colour;
};

BrowserBackdrop* findBackdrop (juce::Component& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* backdrop = dynamic_cast<BrowserBackdrop*> (child))
            return backdrop;

    return nullptr;
}

void setDarkThemeVariant (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());

    if (display == nullptr || window == 0)
        return;

    static constexpr char variant[] = "dark";
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto property = x11->xInternAtom (display, "_GTK_THEME_VARIANT", False);
    const auto type = x11->xInternAtom (display, "UTF8_STRING", False);
    x11->xChangeProperty (display, window, property, type, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*> (variant), (int) sizeof (variant) - 1);
    x11->xFlush (display);
}
} // namespace

juce::Component* findBrowserPageWindow (juce::Component& browser)
{
    for (auto* child : browser.getChildren())
    {
        if (dynamic_cast<juce::XEmbedComponent*> (child) != nullptr)
            return child;

        if (auto* found = findBrowserPageWindow (*child))
            return found;
    }

    return nullptr;
}

void WorkspaceGlass::update (juce::Component&, juce::Rectangle<int>)
{
    JUCE_ASSERT_MESSAGE_THREAD
}

void configureWorkspaceBrowser (juce::Component& browser, juce::Colour colour)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (findBrowserPageWindow (browser) == nullptr)
        return;

    [[maybe_unused]] const WorkspaceResizeScope scope;
    auto* backdrop = findBackdrop (browser);

    if (backdrop == nullptr)
    {
        backdrop = new BrowserBackdrop (browser);
        browser.addAndMakeVisible (backdrop, 0);
    }

    backdrop->setColour (colour);
    backdrop->setBounds (browser.getLocalBounds());
    backdrop->toBack();
}

void configureStandaloneWindow (juce::ResizableWindow& window, juce::Colour colour)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* peer = window.getPeer();

    if (! window.isOnDesktop() || peer == nullptr)
        return;

    [[maybe_unused]] const WorkspaceResizeScope scope;
    window.setBackgroundColour (colour);
    setDarkThemeVariant (*peer);
}
} // namespace teqo
