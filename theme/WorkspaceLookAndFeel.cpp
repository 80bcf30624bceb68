#include "theme/WorkspaceLookAndFeel.h"

namespace teqo::workspaceTheme
{
namespace
{
std::optional<double> numberProperty (const juce::Component& component, const juce::Identifier& name)
{
    const auto* value = component.getProperties().getVarPointer (name);
    if (value == nullptr)
        return std::nullopt;
    return static_cast<double> (*value);
}

bool focusedWithoutMouseDown (const juce::Component& component)
{
    return component.hasKeyboardFocus (false) && ! component.isMouseButtonDown();
}

juce::Point<float> pointOnCircle (juce::Point<float> centre, float distance, float angle)
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

const juce::Identifier scrollbarThumbHeightProperty { "scrollbarThumbHeight" };
const juce::Identifier buttonVisualHeightProperty { "buttonVisualHeight" };
const juce::Identifier workspaceGlassProperty { "workspaceGlass" };
const juce::Identifier compactRotaryLabelProperty { "compactRotaryLabel" };
} // namespace

float pillMargin (float buttonHeight, std::optional<double> visualHeight) noexcept
{
    if (! visualHeight.has_value() || *visualHeight <= 0.0)
        return 1.0f;
    return juce::jmax (1.0f, (buttonHeight - static_cast<float> (*visualHeight)) / 2.0f);
}

juce::Rectangle<float> pillBounds (juce::Rectangle<float> localBounds, std::optional<double> visualHeight) noexcept
{
    return localBounds.reduced (pillMargin (localBounds.getHeight(), visualHeight));
}

juce::Rectangle<float> scrollThumbBounds (int y, int height, int thumbStart, int thumbSize, double thumbHeight) noexcept
{
    const auto t = static_cast<float> (thumbHeight);
    const auto width = thumbSize < 3 ? 0.0f : static_cast<float> (thumbSize - 2);
    return { static_cast<float> (thumbStart + 1), static_cast<float> (y) + (static_cast<float> (height) - t) / 2.0f,
             width, t };
}

CompactRotaryLayout compactRotaryLayout (juce::Rectangle<int> area) noexcept
{
    const auto side = juce::jmin (area.getHeight(), 20);
    const auto labelWidth = area.getWidth() - side < 3 ? 0 : area.getWidth() - side - 2;
    return { { area.getX(), area.getY(), labelWidth, area.getHeight() },
             { area.getRight() - side, area.getY() + (area.getHeight() - side) / 2, side, side } };
}

juce::Font LookAndFeel::buttonTextFont (const juce::Button& button)
{
    return button.getProperties().contains (buttonVisualHeightProperty) ? cssFont (12.0f, 400) : font (13.0f);
}

void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                                 bool isMouseDown)
{
    const auto thumbHeight = numberProperty (bar, scrollbarThumbHeightProperty).value_or (0.0);
    if (isScrollbarVertical || thumbHeight <= 0.0)
    {
        juce::LookAndFeel_V4::drawScrollbar (g, bar, x, y, width, height, isScrollbarVertical, thumbStartPosition,
                                             thumbSize, isMouseOver, isMouseDown);
        return;
    }

    const auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (isMouseOver ? colour.brighter (0.25f) : colour);
    g.fillRoundedRectangle (scrollThumbBounds (y, height, thumbStartPosition, thumbSize, thumbHeight),
                            static_cast<float> (thumbHeight) / 2.0f);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool isMouseOverButton, bool isButtonDown)
{
    const auto pill = pillBounds (button.getLocalBounds().toFloat(), numberProperty (button, buttonVisualHeightProperty));
    const auto radius = pill.getHeight() / 2.0f;

    if (static_cast<bool> (button.getProperties()[workspaceGlassProperty]))
    {
        drawGlassControl (g, pill, radius, accent, button.getToggleState(), isMouseOverButton ? 1.0f : 0.0f,
                          isButtonDown ? 1.0f : 0.0f, button.isEnabled(), focusedWithoutMouseDown (button), -1.0f);
        return;
    }

    auto fill = surface;
    if (isMouseOverButton)
        fill = fill.brighter (0.08f);
    if (isButtonDown)
        fill = fill.darker (0.12f);

    g.setColour (fill);
    g.fillRoundedRectangle (pill, radius);
    g.setColour (edge);
    g.drawRoundedRectangle (pill, radius, 1.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (ink.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (buttonTextFont (button));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto left = static_cast<float> (x);
    const auto centreY = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    g.setColour (edge);
    g.fillRoundedRectangle (left, centreY - 2.0f, static_cast<float> (width), 4.0f, 2.0f);

    const auto brightening = focusedWithoutMouseDown (slider) ? 0.14f : slider.isMouseOverOrDragging() ? 0.08f : 0.0f;
    const auto fill = accent.brighter (brightening).withAlpha (slider.isEnabled() ? 1.0f : 0.4f);

    g.setColour (fill);
    g.fillRoundedRectangle (left, centreY - 2.0f, juce::jmax (0.0f, sliderPos - left), 4.0f, 2.0f);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ sliderPos, centreY }));
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                    juce::Slider& slider)
{
    const auto enabledFactor = slider.isEnabled() ? 1.0f : 0.4f;
    auto area = juce::Rectangle<int> (x, y, width, height);

    const auto label = slider.getProperties()[compactRotaryLabelProperty].toString();
    if (label.isNotEmpty())
    {
        const auto layout = compactRotaryLayout (area);
        g.setColour (muted.withMultipliedAlpha (enabledFactor));
        g.setFont (font (10.5f));
        g.drawText (label, layout.label, juce::Justification::centredLeft, true);
        area = layout.knob;
    }

    const auto knobArea = area.toFloat();
    const auto radius = juce::jmax (3.0f, juce::jmin (knobArea.getWidth(), knobArea.getHeight()) / 2.0f - 3.0f);
    const auto centre = knobArea.getCentre();
    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (edge);
    g.strokePath (track, arcStroke);

    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    if (sliderPosProportional > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, valueAngle, true);
        g.setColour (accent.withAlpha (enabledFactor));
        g.strokePath (value, arcStroke);
    }

    const auto knobBrightening = focusedWithoutMouseDown (slider) ? 0.18f : slider.isMouseOverOrDragging() ? 0.12f : 0.04f;
    g.setColour (surface.brighter (knobBrightening));
    g.fillEllipse (juce::Rectangle<float> (2.0f * (radius - 3.0f), 2.0f * (radius - 3.0f)).withCentre (centre));

    g.setColour ((sliderPosProportional > 0.0f ? accent : muted).withAlpha (enabledFactor));
    g.drawLine (juce::Line<float> (pointOnCircle (centre, 0.35f * radius, valueAngle),
                                   pointOnCircle (centre, radius - 4.0f, valueAngle)),
                1.5f);
}
} // namespace teqo::workspaceTheme
