#include "tests/theme/ThemeTestSupport.h"
#include "theme/WorkspaceLookAndFeel.h"

#include <gtest/gtest.h>

namespace theme = teqo::workspaceTheme;

namespace
{
struct PillCase
{
    const char* name;
    float buttonHeight;
    std::optional<double> visualHeight;
    float margin;
};

void PrintTo (const PillCase& c, std::ostream* os)
{
    *os << c.name;
}

class PillMarginTest : public testing::TestWithParam<PillCase>
{
};

TEST_P (PillMarginTest, CentresAPillNoHigherThanTheVisualHeight)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (theme::pillMargin (c.buttonHeight, c.visualHeight), c.margin);
    EXPECT_EQ (theme::pillBounds ({ 0.0f, 0.0f, 100.0f, c.buttonHeight }, c.visualHeight),
               juce::Rectangle<float> (0.0f, 0.0f, 100.0f, c.buttonHeight).reduced (c.margin));
}

INSTANTIATE_TEST_SUITE_P (Margins, PillMarginTest,
                          testing::Values (PillCase { "visual32", 40.0f, 32.0, 4.0f },
                                           PillCase { "visual40", 40.0f, 40.0, 1.0f },
                                           PillCase { "visual60", 40.0f, 60.0, 1.0f },
                                           PillCase { "visual39", 40.0f, 39.0, 1.0f },
                                           PillCase { "visualZero", 40.0f, 0.0, 1.0f },
                                           PillCase { "visualNegative", 40.0f, -8.0, 1.0f },
                                           PillCase { "absent", 40.0f, std::nullopt, 1.0f }),
                          [] (const auto& param) { return std::string (param.param.name); });

TEST (WorkspaceLookAndFeelGeometry, CompactRotaryPutsTheKnobAtTheRight)
{
    const auto layout = theme::compactRotaryLayout ({ 7, 11, 60, 30 });
    EXPECT_EQ (layout.knob, juce::Rectangle<int> (47, 16, 20, 20));
    EXPECT_EQ (layout.label, juce::Rectangle<int> (7, 11, 38, 30));

    const auto low = theme::compactRotaryLayout ({ 0, 0, 60, 15 });
    EXPECT_EQ (low.knob, juce::Rectangle<int> (45, 0, 15, 15));

    EXPECT_EQ (theme::compactRotaryLayout ({ 0, 0, 22, 30 }).label.getWidth(), 0);
    EXPECT_EQ (theme::compactRotaryLayout ({ 0, 0, 23, 30 }).label.getWidth(), 1);
}

TEST (WorkspaceLookAndFeelGeometry, ScrollThumbIsAThinCentredPill)
{
    EXPECT_EQ (theme::scrollThumbBounds (10, 20, 30, 50, 4.0), juce::Rectangle<float> (31.0f, 18.0f, 48.0f, 4.0f));
    EXPECT_EQ (theme::scrollThumbBounds (0, 10, 0, 2, 4.0).getWidth(), 0.0f);
    EXPECT_EQ (theme::scrollThumbBounds (0, 10, 0, 3, 4.0).getWidth(), 1.0f);
}

TEST (WorkspaceLookAndFeelText, AnyVisualHeightSwitchesToTheSmallCssFont)
{
    juce::TextButton button ("Go");
    EXPECT_EQ (theme::LookAndFeel::buttonTextFont (button), theme::font (13.0f));

    button.getProperties().set ("buttonVisualHeight", 0);
    EXPECT_EQ (theme::LookAndFeel::buttonTextFont (button), theme::cssFont (12.0f, 400));
}

//==============================================================================
class WorkspaceLookAndFeelPaint : public testing::Test
{
protected:
    ~WorkspaceLookAndFeelPaint() override
    {
        button.setLookAndFeel (nullptr);
        bar.setLookAndFeel (nullptr);
        slider.setLookAndFeel (nullptr);
    }

    juce::Image paint (juce::Component& component)
    {
        component.setLookAndFeel (&lookAndFeel);
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    theme::LookAndFeel lookAndFeel;
    juce::TextButton button { "" };
    juce::ScrollBar bar { false };
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

TEST_F (WorkspaceLookAndFeelPaint, PlainButtonIsASurfacePillInItsMargin)
{
    button.setBounds (0, 0, 80, 40);
    button.getProperties().set ("buttonVisualHeight", 32);
    const auto image = paint (button);
    EXPECT_EQ (image.getPixelAt (40, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (40, 20), theme::surface);
}

TEST_F (WorkspaceLookAndFeelPaint, DisabledGlassButtonFades)
{
    button.setBounds (0, 0, 80, 40);
    button.getProperties().set ("workspaceGlass", true);
    const auto enabled = paint (button).getPixelAt (40, 20);
    button.setEnabled (false);
    const auto disabled = paint (button).getPixelAt (40, 20);
    EXPECT_GT (enabled.getAlpha(), 250);
    EXPECT_LT (disabled.getAlpha(), 160);
}

TEST_F (WorkspaceLookAndFeelPaint, ScrollBarWithoutThumbHeightLooksLikeTheBase)
{
    juce::LookAndFeel_V4 base;
    bar.setBounds (0, 0, 200, 12);
    bar.setRangeLimits (0.0, 100.0);
    bar.setCurrentRange (20.0, 30.0);

    for (const auto& thumbHeight : { juce::var(), juce::var (0), juce::var (-3) })
    {
        bar.getProperties().set ("scrollbarThumbHeight", thumbHeight);
        if (thumbHeight.isVoid())
            bar.getProperties().remove ("scrollbarThumbHeight");
        bar.setLookAndFeel (&base);
        const auto expected = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
        const auto actual = paint (bar);
        for (int x = 0; x < 200; x += 7)
            EXPECT_EQ (actual.getPixelAt (x, 6), expected.getPixelAt (x, 6)) << x;
    }

    bar.getProperties().set ("scrollbarThumbHeight", 4);
    const auto thin = paint (bar);
    EXPECT_EQ (thin.getPixelAt (50, 2).getAlpha(), 0);
    EXPECT_EQ (thin.getPixelAt (50, 6), bar.findColour (juce::ScrollBar::thumbColourId));
}

TEST_F (WorkspaceLookAndFeelPaint, RotaryAtZeroHasAMutedPointerAndNoValueArc)
{
    slider.setBounds (0, 0, 60, 60);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.0);
    const auto atZero = paint (slider);
    slider.setValue (1.0);
    const auto atEnd = paint (slider);

    // The track at nine o'clock: edge at zero, accent at the end.
    EXPECT_TRUE (teqo::test::closeTo (atZero.getPixelAt (3, 30), theme::edge));
    EXPECT_TRUE (teqo::test::closeTo (atEnd.getPixelAt (3, 30), theme::accent));
    // The pointer at zero points towards seven o'clock, in muted over the dark knob.
    auto brightest = 0;
    for (int y = 41; y <= 43; ++y)
        for (int x = 20; x <= 22; ++x)
            brightest = std::max (brightest, (int) atZero.getPixelAt (x, y).getBlue());
    EXPECT_GT (brightest, 140);
}
} // namespace
