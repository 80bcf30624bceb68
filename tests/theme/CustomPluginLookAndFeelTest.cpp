#include "tests/theme/ThemeTestSupport.h"
#include "theme/CustomPluginLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
TEST (CustomPluginTooltip, SizeHasAMinimumAndAMargin)
{
    struct Case
    {
        float textWidth, fontHeight;
        juce::Point<int> size;
    };
    for (const auto& c : { Case { 14.3f, 12.0f, { 100, 30 } }, Case { 76.0f, 12.0f, { 100, 30 } },
                           Case { 76.2f, 12.0f, { 101, 30 } }, Case { 150.2f, 12.0f, { 175, 30 } },
                           Case { 0.0f, 20.9f, { 100, 30 } }, Case { 0.0f, 21.0f, { 100, 31 } } })
        EXPECT_EQ (teqo::tooltipSize (c.textWidth, c.fontHeight), c.size) << c.textWidth << " " << c.fontHeight;
}

TEST (CustomPluginTooltip, StaysOnTheDisplayUnderTheMouse)
{
    const auto main = juce::Rectangle<int> (0, 0, 1920, 1080);
    const auto second = juce::Rectangle<int> (1920, 0, 1280, 1024);
    const auto size = juce::Point<int> (175, 30);

    struct Case
    {
        const char* name;
        juce::Point<int> origin, mouse;
        std::vector<juce::Rectangle<int>> displays;
        juce::Rectangle<int> expected;
    };
    const std::vector<Case> cases {
        { "fits", { 100, 100 }, { 95, 90 }, { main }, { 100, 100, 175, 30 } },
        { "rightEdge", { 1850, 100 }, { 1850, 90 }, { main }, { 1745, 100, 175, 30 } },
        { "bottomEdge", { 100, 1070 }, { 100, 1060 }, { main }, { 100, 1050, 175, 30 } },
        { "leftOfArea", { -20, -5 }, { 0, 0 }, { main }, { 0, 0, 175, 30 } },
        { "secondDisplay", { 3150, 500 }, { 3150, 490 }, { main, second }, { 3025, 500, 175, 30 } },
        { "onlyOneDisplayUsesMain", { 3150, 500 }, { 3150, 490 }, { second }, { 1745, 500, 175, 30 } },
        { "mouseOffEveryDisplay", { 5000, 500 }, { 5000, 490 }, { main, second }, { 1745, 500, 175, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (teqo::tooltipPlacement (c.origin, size, c.mouse, c.displays, main), c.expected) << c.name;
}

TEST (CustomPluginTooltip, BoundsOfAShortTip)
{
    teqo::CustomPluginLookAndFeel lookAndFeel;
    const auto bounds = lookAndFeel.getTooltipBounds ("OK", { 200, 200 }, { 0, 0, 1600, 1000 });
    EXPECT_EQ (bounds.getWidth(), 100);
    EXPECT_EQ (bounds.getHeight(), 30);
}

TEST (CustomPluginTooltip, DrawsARoundedBoxInsideAClearMargin)
{
    teqo::CustomPluginLookAndFeel lookAndFeel;
    const auto image = teqo::test::paintedImage (100, 30, [&] (juce::Graphics& g)
                                                 { lookAndFeel.drawTooltip (g, "OK", 100, 30); });
    EXPECT_EQ (image.getPixelAt (1, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 15), juce::Colour (0xff2c2c33));
    EXPECT_TRUE (teqo::test::closeTo (image.getPixelAt (50, 2), juce::Colour (0xff4a4a52), 4));
}

TEST (CustomPluginFonts, ButtonsAndLabelsUseSpacedInter)
{
    teqo::CustomPluginLookAndFeel lookAndFeel;
    for (const auto height : { 24, 60 })
    {
        juce::TextButton button ("Go");
        button.setSize (80, height);
        const auto font = lookAndFeel.getTextButtonFont (button, height);
        EXPECT_EQ (font.getTypefacePtr(), teqo::CustomPluginLookAndFeel::getCustomTypeface());
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);
    }

    juce::Label label;
    label.setFont (juce::Font (juce::FontOptions (20.0f, juce::Font::bold)));
    const auto font = lookAndFeel.getLabelFont (label);
    EXPECT_EQ (font.getTypefaceName(), "Inter");
    EXPECT_TRUE (font.isBold());
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);

    juce::Slider slider;
    const auto popup = lookAndFeel.getSliderPopupFont (slider);
    EXPECT_FLOAT_EQ (popup.getHeight(), 12.0f);
    EXPECT_NE (popup.getTypefaceName(), "Inter");
    EXPECT_FLOAT_EQ (popup.getExtraKerningFactor(), 0.05f);
}

TEST (CustomPluginFonts, TheTypefaceIsItsOwnAndMadeOnce)
{
    const auto typeface = teqo::CustomPluginLookAndFeel::getCustomTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface, teqo::CustomPluginLookAndFeel::getCustomTypeface());
    EXPECT_EQ (typeface->getName(), "Inter");
}
} // namespace
