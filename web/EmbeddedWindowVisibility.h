#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace teqo
{
// On Linux the framework's web view is an X window embedded in ours that stays on screen
// whatever the view's visibility, above every sibling view made before it: a hidden workspace
// page would cover the sign-in page shown under it. This takes the embedded window off the
// screen while its view is hidden, and puts it back, above its siblings, when the view shows
// again. Elsewhere it does nothing. Message thread.
class EmbeddedWindowVisibility
{
public:
    explicit EmbeddedWindowVisibility (juce::Component& webView) : view (webView) {}

    // Call from the view's visibilityChanged, parentHierarchyChanged and childrenChanged (a page
    // whose web engine ended gets the window of a new engine).
    void update();

    // The embedded native window's component, attached or not; null when there is none.
    juce::Component* embeddedWindow() const { return embedded.getComponent(); }

    // False once the view has no embedded window: its web engine has ended, which took the
    // window with it. Always true elsewhere than on Linux.
    bool hasWindow();

private:
    void find();

    juce::Component& view;
    juce::Component::SafePointer<juce::Component> embedded;
};
} // namespace teqo
