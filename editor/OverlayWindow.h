#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How an overlay that must draw above the web view goes on screen: as a window of its own
// attached to the editor's native window, and back to a hidden child of its target when it may
// not be seen. Message thread.
namespace teqo::overlayWindow
{
// Puts the overlay on the desktop attached to `window` with the given window styles, first taking
// it off a window it was attached to before and out of its parent component; `attached` tracks
// the window. True when it was newly attached.
bool attach (juce::Component& overlay, void* window, void*& attached, int styleFlags);

// Hides the overlay, takes it off the desktop, forgets the window and makes it a hidden child of
// the target (when it is not already).
void returnTo (juce::Component& overlay, juce::Component& target, void*& attached);
} // namespace teqo::overlayWindow
