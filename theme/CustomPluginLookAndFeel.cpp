#include "theme/CustomPluginLookAndFeel.h"

#include "theme/EmbeddedFonts.h"

namespace teqo
{
namespace
{
constexpr float letterSpacing = 0.05f;

int placedOnAxis (int start, int length, int areaStart, int areaEnd) noexcept
{
    if (start < areaStart)
        return areaStart;
    if (start + length <= areaEnd)
        return start;
    return areaEnd - length;
}

juce::Rectangle<int> insetBox (int width, int height, int inset)
{
    return { inset, inset, juce::jmax (0, width - 2 * inset), juce::jmax (0, height - 2 * inset) };
}
} // namespace

juce::Point<int> tooltipSize (float textWidth, float fontHeight) noexcept
{
    const auto measured = static_cast<int> (std::ceil (textWidth));
    const auto height = static_cast<int> (fontHeight);
    return { measured <= 76 ? 100 : measured + 24, height <= 20 ? 30 : height + 10 };
}

juce::Rectangle<int> tooltipPlacement (juce::Point<int> origin, juce::Point<int> size, juce::Point<int> mouse,
                                       const std::vector<juce::Rectangle<int>>& displayAreas,
                                       juce::Rectangle<int> mainArea) noexcept
{
    auto area = mainArea;
    if (displayAreas.size() >= 2)
        for (const auto& display : displayAreas)
            if (display.contains (mouse))
            {
                area = display;
                break;
            }

    return { placedOnAxis (origin.x, size.x, area.getX(), area.getRight()),
             placedOnAxis (origin.y, size.y, area.getY(), area.getBottom()), size.x, size.y };
}

CustomPluginLookAndFeel::CustomPluginLookAndFeel()
{
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff2c2c33));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xe6ffffff));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff4a4a52));
}

juce::Typeface::Ptr CustomPluginLookAndFeel::getCustomTypeface()
{
    static const auto typeface = embeddedTypeface ("inter.ttf");
    return typeface;
}

juce::Font CustomPluginLookAndFeel::tooltipFont()
{
    return juce::Font (juce::FontOptions (12.0f)).withExtraKerningFactor (letterSpacing);
}

juce::Font CustomPluginLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (juce::FontOptions (getCustomTypeface()).withHeight (14.0f)).withExtraKerningFactor (letterSpacing);
}

juce::Font CustomPluginLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto& own = label.getFont();
    auto font = juce::Font (juce::FontOptions (getCustomTypeface()).withHeight (own.getHeight()));
    // Bold and italic labels ask the framework for that style of the same family.
    if (own.isBold())
        font.setBold (true);
    if (own.isItalic())
        font.setItalic (true);
    font.setUnderline (own.isUnderlined());
    return font.withExtraKerningFactor (letterSpacing);
}

juce::Font CustomPluginLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return tooltipFont();
}

juce::Rectangle<int> CustomPluginLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                                juce::Rectangle<int> parentArea)
{
    const auto origin = juce::LookAndFeel_V2::getTooltipBounds (tipText, screenPos, parentArea).getPosition();
    const auto font = tooltipFont();
    const auto size = tooltipSize (juce::GlyphArrangement::getStringWidth (font, tipText), font.getHeight());

    std::vector<juce::Rectangle<int>> displayAreas;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    for (const auto& display : displays.displays)
        displayAreas.push_back (display.totalArea);
    const auto* primary = displays.getPrimaryDisplay();

    return tooltipPlacement (origin, size, screenPos, displayAreas, primary != nullptr ? primary->totalArea : parentArea);
}

void CustomPluginLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.reduceClipRegion (0, 0, width, height);

    juce::Path box;
    box.addRoundedRectangle (insetBox (width, height, 3).toFloat(), 8.0f);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillPath (box);

    juce::Path outline;
    const auto outer = juce::Rectangle<float> (2.5f, 2.5f, juce::jmax (0.0f, static_cast<float> (width) - 5.0f),
                                               juce::jmax (0.0f, static_cast<float> (height) - 5.0f));
    outline.addRoundedRectangle (outer, 8.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.setFont (tooltipFont());
    g.drawText (text, insetBox (width, height, 3), juce::Justification::centred, true);
}
} // namespace teqo
