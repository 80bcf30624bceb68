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

    // Call from the view's visibilityChanged and parentHierarchyChanged.
    void update();

    // The embedded native window's component, attached or not; null when there is none.
    juce::Component* embeddedWindow() const { return embedded.getComponent(); }

private:
    juce::Component& view;
    juce::Component::SafePointer<juce::Component> embedded;
};
} // namespace teqo
