#include "standalone/WindowPlacement.h"

namespace teqo
{
namespace
{
juce::int64 overlapArea (juce::Rectangle<int> window, juce::Rectangle<int> display)
{
    const auto horizontal = (juce::int64) juce::jmin (window.getRight(), display.getRight()) - juce::jmax (window.getX(), display.getX());
    const auto vertical = (juce::int64) juce::jmin (window.getBottom(), display.getBottom()) - juce::jmax (window.getY(), display.getY());
    return horizontal < 0 || vertical < 0 ? 0 : horizontal * vertical;
}

// The start of a span of the given length placed at the wanted start inside [start, start + length).
int clampedStart (int wanted, int areaStart, int areaLength, int length)
{
    if (wanted < areaStart)
        return areaStart;

    return juce::jmin (wanted, juce::jmax (areaStart, areaStart + areaLength - length));
}
} // namespace

juce::Point<int> restoredWindowPosition (juce::Point<int> saved, int width, int height,
                                         const std::vector<DisplayArea>& displays)
{
    const juce::Rectangle<int> window { saved.x, saved.y, width, height };
    const DisplayArea* chosen = nullptr;
    juce::int64 best = -1;

    for (const auto& display : displays)
    {
        const auto area = overlapArea (window, display.total.toNearestInt());

        if (area >= best)
        {
            best = area;
            chosen = &display;
        }
    }

    if (chosen == nullptr)
        return saved;

    const auto user = chosen->user.toNearestInt();
    return { clampedStart (saved.x, user.getX(), user.getWidth(), width),
             clampedStart (saved.y, user.getY(), user.getHeight(), height) };
}
} // namespace teqo
