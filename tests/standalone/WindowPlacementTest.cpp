#include "standalone/WindowPlacement.h"

#include <gtest/gtest.h>

namespace
{
using teqo::DisplayArea;

DisplayArea display (double x, double y, double w, double h, double menuBar = 0.0)
{
    return { { x, y, w, h }, { x, y + menuBar, w, h - menuBar } };
}

struct PlacementCase
{
    const char* name;
    juce::Point<int> saved;
    int width, height;
    std::vector<DisplayArea> displays;
    juce::Point<int> expected;
};

void PrintTo (const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<PlacementCase> placementCases {
    { "InsideItsDisplayStays", { 100, 120 }, 800, 600, { display (0, 0, 1920, 1080, 25) }, { 100, 120 } },
    { "BelowTheMenuBarAtMost", { 100, 0 }, 800, 600, { display (0, 0, 1920, 1080, 25) }, { 100, 25 } },
    { "PastTheRightEdgeComesBack", { 1500, 100 }, 800, 600, { display (0, 0, 1920, 1080) }, { 1120, 100 } },
    { "MostOverlapWins", { 1800, 100 }, 800, 600, { display (0, 0, 1920, 1080), display (1920, 0, 1920, 1080) }, { 1920, 100 } },
    { "EqualOverlapsTakeTheLaterDisplay", { 1520, 100 }, 800, 600, { display (0, 0, 1920, 1080), display (1920, 0, 1920, 1080) }, { 1920, 100 } },
    { "OffScreenGoesToTheLastDisplay", { -5000, -5000 }, 800, 600, { display (0, 0, 1920, 1080), display (1920, 0, 1280, 800, 25) }, { 1920, 25 } },
    { "FarRightOffScreenToTheLastDisplaysEdge", { 9000, 300 }, 800, 600, { display (0, 0, 1920, 1080), display (1920, 0, 1280, 800) }, { 2400, 200 } },
    { "WiderThanTheUserAreaAtItsLeftEdge", { 300, 50 }, 2500, 600, { display (0, 0, 1920, 1080) }, { 0, 50 } },
    { "TallerThanTheUserAreaAtItsTop", { 300, 400 }, 800, 1500, { display (0, 0, 1920, 1080, 25) }, { 300, 25 } },
    { "FractionalDisplaysAreRounded", { 10, 10 }, 100, 100, { { { 0.4, 0.4, 500.4, 500.4 }, { 0.6, 0.6, 499.6, 499.6 } } }, { 10, 10 } },
    { "NoDisplayKeepsTheCorner", { 70, 80 }, 800, 600, {}, { 70, 80 } },
};

class WindowPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P (WindowPlacement, PutsTheWindowOnADisplay)
{
    const auto& test = GetParam();
    EXPECT_EQ (teqo::restoredWindowPosition (test.saved, test.width, test.height, test.displays), test.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, WindowPlacement, testing::ValuesIn (placementCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
