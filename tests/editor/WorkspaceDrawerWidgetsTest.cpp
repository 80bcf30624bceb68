#include "editor/WorkspaceDrawerOverlay.h"
#include "tests/support/TestSupport.h"
#include "theme/WorkspaceTheme.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using Rect = juce::Rectangle<int>;

// The highest alpha drawn inside `area` of an image that started transparent.
int strongestAlpha (const juce::Image& image, Rect area)
{
    int strongest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = std::max (strongest, (int) image.getPixelAt (x, y).getAlpha());
    return strongest;
}

// The rightmost column of `image` with anything drawn in it (-1 when empty).
int rightmostInk (const juce::Image& image)
{
    for (int x = image.getWidth() - 1; x >= 0; --x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 40)
                return x;
    return -1;
}

juce::Image paintRow (WorkspaceDrawerOverlay::Row& row, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
    juce::Graphics g (image);
    row.paintButton (g, highlighted, down);
    return image;
}

TEST (DrawerRow, FillsHoveredAndPressedRowsAndFadesADisabledCaption)
{
    WorkspaceDrawerOverlay::Row row ("Settings", "Pitch guidance, motion and appearance", "M21 4h-7");
    row.setSize (312, 64);
    ASSERT_NE (row.icon, nullptr);

    // A spot inside the rounded fill, clear of text, icon and arrow.
    EXPECT_EQ (paintRow (row, false, false).getPixelAt (280, 5).getAlpha(), 0);
    EXPECT_EQ (paintRow (row, true, false).getPixelAt (280, 5).getAlpha(), 0x09);
    EXPECT_EQ (paintRow (row, true, true).getPixelAt (280, 5).getAlpha(), 0x14);

    // The caption box of a row with a subtitle: y 11, height 20, from x 40.
    const Rect caption (40, 11, 200, 20);
    EXPECT_EQ (strongestAlpha (paintRow (row, false, false), caption), 255);
    row.setEnabled (false);
    EXPECT_NEAR (strongestAlpha (paintRow (row, false, false), caption), 115, 2) << "45 % of the ink";
    EXPECT_EQ (strongestAlpha (paintRow (row, false, false), { 40, 36, 200, 17 }), 0xff) << "the subtitle keeps its colour";

    WorkspaceDrawerOverlay::Row plain ("Terms of use", {}, {});
    EXPECT_EQ (plain.icon, nullptr);
}

TEST (DrawerSheet, IsOpaqueWithoutGlassAndDrawsItsRules)
{
    for (const auto glass : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 360, 905, true);
        {
            juce::Graphics g (image);
            WorkspaceDrawerOverlay::Sheet::paintFace (g, 360, 905, glass);
        }

        EXPECT_EQ (image.getPixelAt (200, 70), workspaceTheme::edge) << "glass " << glass;
        EXPECT_EQ (image.getPixelAt (200, 905 - 61), workspaceTheme::edge);
        EXPECT_NE (image.getPixelAt (200, 71), workspaceTheme::edge);
        const auto body = image.getPixelAt (300, 800);

        if (glass)
            EXPECT_NEAR (body.getAlpha(), 0x6b, 2);
        else
            EXPECT_EQ (body, juce::Colour (0xff20202au));
    }
}

TEST (DrawerStyle, PutsTheAuthArrowAfterItsText)
{
    WorkspaceDrawerOverlay::Style style;
    juce::TextButton auth;
    auth.setComponentID ("drawer-auth");
    auth.setSize (104, 44);

    const auto arrowEnd = [&] (const juce::String& text)
    {
        auth.setButtonText (text);
        juce::Image image (juce::Image::ARGB, 104, 44, true);
        juce::Graphics g (image);
        style.drawButtonBackground (g, auth, {}, true, false);
        style.drawButtonText (g, auth, true, false);
        return rightmostInk (image);
    };

    const auto signIn = arrowEnd ("Sign in");
    const auto signOut = arrowEnd ("Sign out");
    EXPECT_GT (signIn, 20);
    EXPECT_GT (signOut, signIn);
}

TEST (DrawerStyle, PlacesTooltipsInsideTheParent)
{
    struct Case
    {
        const char* name;
        int textWidth, textHeight;
        juce::Point<int> pointer;
        Rect parent, expected;
    };

    const Case cases[] {
        { "belowRight", 100, 30, { 100, 100 }, { 0, 0, 800, 800 }, { 118, 106, 120, 42 } },
        { "lowerHalfOpensAbove", 100, 30, { 100, 500 }, { 0, 0, 800, 800 }, { 118, 452, 120, 42 } },
        { "rightHalfOpensLeft", 100, 30, { 600, 100 }, { 0, 0, 800, 800 }, { 468, 106, 120, 42 } },
        { "longTextWraps", 1000, 60, { 10, 10 }, { 0, 0, 800, 800 }, { 28, 16, 300, 72 } },
        { "clampedToTheRightEdge", 100, 30, { 790, 100 }, { 0, 0, 130, 800 }, { 8, 106, 114, 42 } },
        { "narrowParent", 50, 20, { 3, 3 }, { 5, 5, 10, 300 }, { 13, 13, 0, 32 } },
    };

    for (const auto& c : cases)
    {
        auto layoutWidth = -1;
        const auto bounds = drawer::tooltipBounds (c.textWidth, [&] (int width) { layoutWidth = width; return c.textHeight; },
                                                   c.pointer, c.parent);
        EXPECT_EQ (bounds, c.expected) << c.name;
        EXPECT_GE (layoutWidth, 1) << c.name;
    }
}

TEST (DrawerAvatar, ShowsTheInitialsOnATintedDisc)
{
    WorkspaceDrawerOverlay::Avatar avatar;
    avatar.setSize (40, 40);
    avatar.initials = "AM";
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        avatar.paint (g);
    }

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "outside the circle";
    EXPECT_EQ (image.getPixelAt (6, 20).getAlpha(), 0x14);
    EXPECT_GT (strongestAlpha (image, { 10, 10, 20, 20 }), 0x80) << "the initials";

    juce::Image wide (juce::Image::ARGB, 80, 40, true);
    wide.clear (wide.getBounds(), juce::Colours::red);
    wide.clear ({ 0, 0, 20, 40 }, juce::Colours::blue);
    wide.clear ({ 60, 0, 20, 40 }, juce::Colours::blue);
    avatar.photo = wide;
    juce::Image photo (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (photo);
        avatar.paint (g);
    }
    EXPECT_EQ (photo.getPixelAt (3, 20), juce::Colours::red) << "the longer side is cropped evenly";
    EXPECT_EQ (photo.getPixelAt (36, 20), juce::Colours::red);
}
} // namespace
} // namespace teqo
