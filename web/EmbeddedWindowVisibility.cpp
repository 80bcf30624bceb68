#include "web/EmbeddedWindowVisibility.h"

namespace teqo
{
void EmbeddedWindowVisibility::update()
{
   #if JUCE_LINUX
    find();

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

bool EmbeddedWindowVisibility::hasWindow()
{
   #if JUCE_LINUX
    find();
    return embedded != nullptr;
   #else
    return true;
   #endif
}

void EmbeddedWindowVisibility::find()
{
   #if JUCE_LINUX
    // Kept once found, also while taken out of the view; a web engine that ends takes it with
    // it, and a new engine's window is found again.
    if (embedded == nullptr)
        for (auto* child : view.getChildren())
            if (dynamic_cast<juce::XEmbedComponent*> (child) != nullptr)
                embedded = child;
   #endif
}
} // namespace teqo
