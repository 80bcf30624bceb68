#include "web/EmbeddedWindowVisibility.h"

namespace teqo
{
void EmbeddedWindowVisibility::update()
{
   #if JUCE_LINUX
    if (embedded == nullptr)
        for (auto* child : view.getChildren())
            if (dynamic_cast<juce::XEmbedComponent*> (child) != nullptr)
                embedded = child;

    if (embedded == nullptr)
        return;

    // Taken out of the view, the embedded window leaves our window's X tree (the framework
    // unmaps it); put back, it is mapped again as the newest, topmost child.
    const auto attached = embedded->getParentComponent() == &view;

    if (view.isVisible() && ! attached)
        view.addAndMakeVisible (*embedded);
    else if (! view.isVisible() && attached)
        view.removeChildComponent (embedded);
   #endif
}
} // namespace teqo
