#include "tests/theme/ThemeTestSupport.h"
#include "theme/WorkspaceTheme.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace theme = teqo::workspaceTheme;

namespace
{
struct WeightCase
{
    int weight;
    theme::Face face;
};

void PrintTo (const WeightCase& c, std::ostream* os)
{
    *os << "weight " << c.weight;
}

class CssFontWeightTest : public testing::TestWithParam<WeightCase>
{
};

TEST_P (CssFontWeightTest, ChoosesTheFaceByWeight)
{
    const auto [weight, face] = GetParam();
    EXPECT_EQ (theme::faceForWeight (weight), face);
    EXPECT_EQ (theme::cssFont (13.0f, weight).getTypefacePtr(), theme::typeface (face));
}

INSTANTIATE_TEST_SUITE_P (Weights, CssFontWeightTest,
                          testing::Values (WeightCase { 900, theme::Face::bold }, WeightCase { 700, theme::Face::bold },
                                           WeightCase { 699, theme::Face::semibold },
                                           WeightCase { 600, theme::Face::semibold },
                                           WeightCase { 500, theme::Face::medium },
                                           WeightCase { 499, theme::Face::regular },
                                           WeightCase { 0, theme::Face::regular },
                                           WeightCase { -100, theme::Face::regular }));

TEST (WorkspaceThemeFonts, TheFourFacesAreDistinctEmbeddedInterFaces)
{
    std::set<juce::Typeface*> faces;
    for (auto face : { theme::Face::regular, theme::Face::medium, theme::Face::semibold, theme::Face::bold })
    {
        const auto typeface = theme::typeface (face);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Inter");
        faces.insert (typeface.get());
    }
    EXPECT_EQ (faces.size(), 4u);
    EXPECT_EQ (theme::typeface (theme::Face::bold)->getStyle(), "Bold");
}

TEST (WorkspaceThemeFonts, FontAndCssFontShareTheFaceButNotTheSize)
{
    const auto byHeight = theme::font (13.0f);
    const auto byPoints = theme::cssFont (13.0f, 400);

    EXPECT_EQ (byHeight.getTypefacePtr(), theme::regularTypeface());
    EXPECT_EQ (byPoints.getTypefacePtr(), theme::regularTypeface());
    EXPECT_FLOAT_EQ (byHeight.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (byPoints.getHeightInPoints(), 13.0f);
    EXPECT_GT (byPoints.getHeight(), byHeight.getHeight() + 1.0f);
}

TEST (WorkspaceThemeFonts, ConcurrentCallsGiveTheSameTypefaces)
{
    constexpr int threads = 4;
    std::array<std::array<juce::Typeface*, 5>, threads> seen {};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&seen, t]
                              {
                                  for (int round = 0; round < 50; ++round)
                                      seen[(size_t) t] = { theme::cssFont (12.0f, 400).getTypefacePtr().get(),
                                                           theme::cssFont (12.0f, 500).getTypefacePtr().get(),
                                                           theme::cssFont (12.0f, 600).getTypefacePtr().get(),
                                                           theme::cssFont (12.0f, 700).getTypefacePtr().get(),
                                                           theme::font (12.0f).getTypefacePtr().get() };
                              });
    for (auto& worker : workers)
        worker.join();

    for (const auto& faces : seen)
        EXPECT_EQ (faces, seen.front());
    EXPECT_EQ (seen.front()[0], seen.front()[4]);
    EXPECT_EQ (seen.front()[3], theme::typeface (theme::Face::bold).get());
}

//==============================================================================
const auto glassBounds = juce::Rectangle<float> (10.0f, 10.0f, 40.0f, 20.0f);

juce::Image glass (juce::Colour tint, bool active, float hover, float press, bool enabled, bool focusRing,
                   float tintAmount)
{
    return teqo::test::paintedImage (60, 40, [&] (juce::Graphics& g)
                                     { theme::drawGlassControl (g, glassBounds, 6.0f, tint, active, hover, press,
                                                                enabled, focusRing, tintAmount); });
}

TEST (WorkspaceThemeGlass, NoTintShareGivesAPureSurfaceBody)
{
    const auto layers = theme::glassLayers (glassBounds, 6.0f, juce::Colours::red, true, 0, 0, true, false, 0.0f);
    EXPECT_EQ (layers.body, theme::surface);

    // Away from the rim only the tint-free layers show: any tint paints the same pixel.
    const auto red = glass (juce::Colours::red, true, 0, 0, true, false, 0.0f);
    const auto green = glass (juce::Colours::green, true, 0, 0, true, false, 0.0f);
    EXPECT_EQ (red.getPixelAt (30, 20), green.getPixelAt (30, 20));

    const auto defaultShare = glass (juce::Colours::red, true, 0, 0, true, false, -1.0f);
    EXPECT_GT (defaultShare.getPixelAt (30, 20).getRed(), red.getPixelAt (30, 20).getRed() + 20);
    EXPECT_EQ (theme::glassLayers (glassBounds, 6.0f, theme::accent, true, 0, 0, true, false, -1.0f).body,
              theme::surface.interpolatedWith (theme::accent, 0.24f));
}

TEST (WorkspaceThemeGlass, DisabledDrawsEveryLayerAtThirtyEightPercent)
{
    const auto on = theme::glassLayers (glassBounds, 6.0f, theme::accent, true, 1, 0, true, true, -1.0f);
    const auto off = theme::glassLayers (glassBounds, 6.0f, theme::accent, true, 1, 0, false, true, -1.0f);

    const auto expectFaded = [] (juce::Colour enabled, juce::Colour disabled)
    { EXPECT_NEAR (disabled.getFloatAlpha(), enabled.getFloatAlpha() * 0.38f, 0.5f / 255.0f + 1.0e-4f); };

    expectFaded (on.shadow, off.shadow);
    expectFaded (on.body, off.body);
    expectFaded (on.focus, off.focus);
    for (size_t i = 0; i < 3; ++i)
    {
        expectFaded (on.sheen[i], off.sheen[i]);
        expectFaded (on.rim[i], off.rim[i]);
    }
    expectFaded (on.highlight[0], off.highlight[0]);
    EXPECT_EQ (off.shadow.getAlpha(), juce::roundToInt (0.28 * 0.38 * 255.0));

    // The shadow alone shows in the row below the control.
    const auto enabledImage = glass (theme::accent, true, 0, 0, true, false, -1.0f);
    const auto disabledImage = glass (theme::accent, true, 0, 0, false, false, -1.0f);
    EXPECT_NEAR (enabledImage.getPixelAt (30, 30).getAlpha(), 0.28 * 255.0, 2.0);
    EXPECT_NEAR (disabledImage.getPixelAt (30, 30).getAlpha(), 0.28 * 0.38 * 255.0, 2.0);
}

TEST (WorkspaceThemeGlass, SheenFollowsHoverAndPress)
{
    const auto pressed = theme::glassLayers (glassBounds, 6.0f, theme::accent, false, 0, 1, true, false, -1.0f);
    const auto hovered = theme::glassLayers (glassBounds, 6.0f, theme::accent, false, 1, 0, true, false, -1.0f);
    EXPECT_EQ (pressed.sheen[0].getAlpha(), juce::roundToInt (0.14 * 255.0));
    EXPECT_EQ (hovered.sheen[0].getAlpha(), juce::roundToInt (0.24 * 255.0));

    // Near the top-left corner the hovered control is the lighter one.
    const auto pressedImage = glass (theme::accent, false, 0, 1, true, false, -1.0f);
    const auto hoveredImage = glass (theme::accent, false, 1, 0, true, false, -1.0f);
    EXPECT_GT (hoveredImage.getPixelAt (16, 14).getBrightness(), pressedImage.getPixelAt (16, 14).getBrightness());
}

TEST (WorkspaceThemeGlass, FocusRingIsDrawnOnlyWhenAsked)
{
    const auto plain = glass (theme::accent, false, 0, 0, true, false, -1.0f);
    const auto focused = glass (theme::accent, false, 0, 0, true, true, -1.0f);
    EXPECT_GT (focused.getPixelAt (30, 10).getBrightness(), plain.getPixelAt (30, 10).getBrightness() + 0.1f);
    EXPECT_EQ (focused.getPixelAt (30, 20), plain.getPixelAt (30, 20));
}

TEST (WorkspaceThemeGlass, TinyControlsDrawWithoutAssertions)
{
    for (const auto bounds : { juce::Rectangle<float> (4.0f, 4.0f, 2.0f, 2.0f), juce::Rectangle<float> (4.0f, 4.0f, 40.0f, 1.0f),
                               juce::Rectangle<float> (4.0f, 4.0f, 0.0f, 0.0f) })
    {
        const auto layers = theme::glassLayers (bounds, 0.5f, theme::accent, true, 0, 0, true, true, -1.0f);
        EXPECT_GE (layers.highlightBounds.getWidth(), 0.0f);
        EXPECT_GE (layers.highlightBounds.getHeight(), 0.0f);
        EXPECT_EQ (layers.highlightCornerSize, 0.0f);

        const auto reported = teqo::test::assertionsDuring (
            [&]
            {
                teqo::test::paintedImage (50, 12, [&] (juce::Graphics& g)
                                          { theme::drawGlassControl (g, bounds, 0.5f, theme::accent, true, 1, 1,
                                                                     true, true, -1.0f); });
            });
        EXPECT_EQ (reported, "") << bounds.toString();
    }
}

TEST (WorkspaceThemeGlass, LeavesTheGraphicsStateAsItFoundIt)
{
    const auto image = teqo::test::paintedImage (60, 40, [] (juce::Graphics& g)
                                                 {
                                                     g.setColour (juce::Colours::orange);
                                                     theme::drawGlassControl (g, glassBounds, 6.0f, theme::accent, true, 0, 0,
                                                                              true, true, -1.0f);
                                                     g.fillRect (0, 0, 2, 2);
                                                 });
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::orange);
}
} // namespace
