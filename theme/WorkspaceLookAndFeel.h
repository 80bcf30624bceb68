#pragma once

#include "theme/WorkspaceTheme.h"

#include <optional>

namespace teqo::workspaceTheme
{
// Shapes of the look-and-feel as functions of sizes alone, so the drawing code only paints.

// The margin around a button's pill: max(1, (height - visual)/2) for a visual height above 0,
// else 1.
float pillMargin (float buttonHeight, std::optional<double> visualHeight) noexcept;

// The pill of a button with these local bounds: the bounds less pillMargin on every side.
juce::Rectangle<float> pillBounds (juce::Rectangle<float> localBounds, std::optional<double> visualHeight) noexcept;

// The thin thumb of a horizontal scroll bar of that thumb height.
juce::Rectangle<float> scrollThumbBounds (int y, int height, int thumbStart, int thumbSize, double thumbHeight) noexcept;

// Where a rotary slider with a compact label draws its text and its small knob.
struct CompactRotaryLayout
{
    juce::Rectangle<int> label;
    juce::Rectangle<int> knob;
};

CompactRotaryLayout compactRotaryLayout (juce::Rectangle<int> area) noexcept;

// The base look-and-feel of the native workspace views: JUCE's version-4 look with scroll
// bars, buttons and sliders drawn in the workspace theme. Views steer it through properties
// on their own components ("scrollbarThumbHeight", "buttonVisualHeight", "workspaceGlass",
// "compactRotaryLabel"). All drawing runs on the message thread.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel() = default;
    ~LookAndFeel() override = default;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The font a text button's label is drawn in: cssFont(12, 400) when the button carries a
    // "buttonVisualHeight" property of any value, else font(13). Message thread.
    static juce::Font buttonTextFont (const juce::Button&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace teqo::workspaceTheme
