#include "editor/NativeClipControls.h"

#include "theme/WorkspaceTheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace theme = teqo::workspaceTheme;

TEST (ClipBlendSelector, GivesTheSliderWhatTheLabelsLeave)
{
    const struct
    {
        int width;
        juce::Rectangle<int> slider;
    } cases[] = {
        { 300, { 56, 0, 162, 24 } },
        { 139, { 56, 0, 1, 24 } },
        { 138, { 56, 0, 0, 24 } },
        { 40, { 56, 0, 0, 24 } },
    };

    for (const auto& c : cases)
    {
        NativeClipPlaybackSelector selector;
        selector.setSize (c.width, 24);
        EXPECT_EQ (selector.blendSlider().getBounds(), c.slider) << c.width;
    }
}

TEST (ClipBlendSelector, ReportsMovesOnlyWhileEnabledAndEveryDragEnd)
{
    NativeClipPlaybackSelector selector;
    auto& slider = selector.blendSlider();
    std::vector<float> blends;
    std::vector<bool> gestures;
    selector.onBlendChanged = [&] (float blend) { blends.push_back (blend); };
    selector.onBlendGesture = [&] (bool starts) { gestures.push_back (starts); };

    EXPECT_EQ (slider.getValue(), 1.0);
    EXPECT_EQ (slider.getTextFromValue (0.5), "50% transformed");
    EXPECT_EQ (slider.getTextFromValue (0.123456789), "12.3457% transformed");
    EXPECT_EQ (slider.getTextFromValue (1.0), "100% transformed");
    EXPECT_EQ (slider.getTitle(), "Original to transformed blend");
    EXPECT_EQ (selector.getTitle(), "Clip blend");

    slider.onDragStart();
    slider.setValue (0.25, juce::sendNotificationSync);
    slider.onDragEnd();
    EXPECT_EQ (blends, std::vector<float> { 0.25f });
    EXPECT_EQ (gestures, (std::vector<bool> { true, false }));

    // Disabled through its parent as much as on its own.
    selector.setEnabled (false);
    slider.onDragStart();
    slider.setValue (0.75, juce::sendNotificationSync);
    slider.onDragEnd();
    EXPECT_EQ (blends.size(), 1u);
    EXPECT_EQ (gestures, (std::vector<bool> { true, false, false }));
}

TEST (ClipBlendSelector, DrawsItsLabelsAtItsEndsMutedAndHalfAsStrongWhenDisabled)
{
    NativeClipPlaybackSelector selector;
    selector.setSize (300, 24);

    // The strongest alpha in the columns [from, to).
    const auto strongest = [&selector] (int from, int to)
    {
        juce::Image image (juce::Image::ARGB, 300, 24, true);
        juce::Graphics g (image);
        selector.paint (g);
        int alpha = 0;

        for (int y = 0; y < 24; ++y)
            for (int x = from; x < to; ++x)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());

        return alpha;
    };

    const auto original = strongest (0, 52);
    EXPECT_GT (original, 200) << "\"Original\"";
    EXPECT_GT (strongest (222, 300), 200) << "\"Transformed\"";
    EXPECT_EQ (strongest (52, 222), 0) << "nothing between the labels";

    selector.setEnabled (false);
    EXPECT_NEAR (strongest (0, 52), original / 2, 3);
}

//==============================================================================
// The buttons drawn alone into a 40 x 40 image: the disc is (1, 1, 38, 38), its centre (20, 20).
template <typename ButtonType>
juce::Image paintButton (ButtonType& button, bool enabled)
{
    button.setBounds (0, 0, 40, 40);
    button.setEnabled (enabled);
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    button.paintButton (g, false, false);
    return image;
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// How far the icon moved a pixel from the disc under it, disabled against enabled, on the red
// channel (the disc is opaque, so alpha plays no part).
double disabledShare (juce::Colour disc, juce::Colour enabled, juce::Colour disabled)
{
    return (disabled.getRed() - disc.getRed()) / (double) (enabled.getRed() - disc.getRed());
}

TEST (ClipButtons, ExportProgressDrawsAtLeastTwoPercentAndAtMostOneTurn)
{
    NativeClipExportButton button;
    const auto ringAt = [&button] (int percent)
    {
        button.setExporting (true, percent);
        return paintButton (button, true);
    };

    EXPECT_TRUE (sameImages (ringAt (1), ringAt (2)));
    EXPECT_TRUE (sameImages (ringAt (150), ringAt (100)));
    EXPECT_FALSE (sameImages (ringAt (50), ringAt (100)));

    // Clockwise from the top: half the ring reaches the right but not the left.
    const auto half = ringAt (50);
    const auto radius = 0.38f * 38.0f;
    const auto right = half.getPixelAt (juce::roundToInt (20.0f + radius), 20);
    const auto left = half.getPixelAt (juce::roundToInt (20.0f - radius) - 1, 20);
    EXPECT_GT (right.getAlpha(), 200) << "the ring in the accent colour";
    EXPECT_NEAR (right.getRed(), theme::accent.getRed(), 8);
    EXPECT_EQ (left, ringAt (0).getPixelAt (juce::roundToInt (20.0f - radius) - 1, 20)) << "half the ring leaves the left alone";
    EXPECT_EQ (half.getPixelAt (20, 20), theme::accent) << "the stop square";
}

TEST (ClipButtons, DisabledIconsDrawMutedOrAtHalfAlpha)
{
    NativeClipPlayButton play;
    EXPECT_EQ (paintButton (play, true).getPixelAt (19, 19), theme::ink) << "inside the triangle";
    EXPECT_EQ (paintButton (play, false).getPixelAt (19, 19), theme::muted);
    play.setPlaying (true);
    EXPECT_EQ (play.getTitle(), "Pause clip");
    EXPECT_EQ (paintButton (play, false).getPixelAt (16, 20), theme::muted) << "inside the first pause bar";

    // The original audio selected: a surface disc with the muted arrows; (20, 16) lies under
    // the upper arrow's shaft.
    NativeClipComparisonButton comparison;
    comparison.setOriginal (true);
    EXPECT_EQ (comparison.getTitle(), "Original audio");
    const auto arrowOn = paintButton (comparison, true).getPixelAt (20, 16);
    const auto arrowOff = paintButton (comparison, false).getPixelAt (20, 16);
    EXPECT_NEAR (disabledShare (theme::surface, arrowOn, arrowOff), 0.5, 0.05);

    // The export sign's shaft at (20, 16), in ink over the surface disc.
    NativeClipExportButton exporting;
    const auto signOn = paintButton (exporting, true).getPixelAt (20, 16);
    const auto signOff = paintButton (exporting, false).getPixelAt (20, 16);
    EXPECT_NEAR (disabledShare (theme::surface, signOn, signOff), 0.5, 0.05);
}

TEST (ClipButtons, DiscsTakeTheThemesColours)
{
    NativeClipPlayButton play;
    const auto playDisc = paintButton (play, true).getPixelAt (8, 20);
    EXPECT_EQ (playDisc.getAlpha(), juce::roundToInt (0.09f * 255.0f));
    play.setPlaying (true);
    EXPECT_EQ (paintButton (play, true).getPixelAt (8, 20).getAlpha(), juce::roundToInt (0.17f * 255.0f));

    NativeClipComparisonButton comparison;
    EXPECT_EQ (paintButton (comparison, true).getPixelAt (8, 20).getAlpha(), 0x17) << "the transformed audio";
    comparison.setOriginal (true);
    EXPECT_EQ (paintButton (comparison, true).getPixelAt (8, 20), theme::surface);

    NativeClipExportButton exporting;
    EXPECT_EQ (paintButton (exporting, true).getPixelAt (8, 20), theme::surface);
    EXPECT_EQ (paintButton (exporting, true).getPixelAt (0, 0).getAlpha(), 0) << "outside the disc";
}
} // namespace
