#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace teqo
{
// One display as the desktop lists it: its whole area and the part left for windows.
struct DisplayArea
{
    juce::Rectangle<double> total;
    juce::Rectangle<double> user;
};

// Where a window of the given size goes when it was left at a saved top-left corner: on
// the display it overlaps most (the later of equals, the last when it overlaps none), moved
// into that display's user area as far as it fits, its left and top edges first. The saved
// corner is kept when there is no display. Any thread.
juce::Point<int> restoredWindowPosition (juce::Point<int> saved, int width, int height,
                                         const std::vector<DisplayArea>& displays);
} // namespace teqo
