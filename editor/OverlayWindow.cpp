#include "editor/OverlayWindow.h"

namespace teqo::overlayWindow
{
bool attach (juce::Component& overlay, void* window, void*& attached, int styleFlags)
{
    if (overlay.isOnDesktop() && attached != window)
    {
        overlay.setVisible (false);
        overlay.removeFromDesktop();
    }

    if (overlay.isOnDesktop())
        return false;

    if (auto* parent = overlay.getParentComponent())
        parent->removeChildComponent (&overlay);

    overlay.addToDesktop (styleFlags, window);
    attached = window;
    return true;
}

void returnTo (juce::Component& overlay, juce::Component& target, void*& attached)
{
    overlay.setVisible (false);

    if (overlay.isOnDesktop())
        overlay.removeFromDesktop();

    attached = nullptr;

    if (overlay.getParentComponent() != &target)
        target.addChildComponent (overlay);
}
} // namespace teqo::overlayWindow
