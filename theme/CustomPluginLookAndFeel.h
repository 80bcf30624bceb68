#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace teqo
{
// A tooltip's size for text that measures `textWidth` on one line in a font `fontHeight`
// high: at least 100 by 30, else the text plus 24 across and 10 down.
juce::Point<int> tooltipSize (float textWidth, float fontHeight) noexcept;

// Places a tooltip of `size`, suggested at `origin`, on the display under `mouse`: the first
// of `displayAreas` that holds the mouse when there are two or more, else `mainArea`.
juce::Rectangle<int> tooltipPlacement (juce::Point<int> origin, juce::Point<int> size, juce::Point<int> mouse,
                                       const std::vector<juce::Rectangle<int>>& displayAreas,
                                       juce::Rectangle<int> mainArea) noexcept;

// The editor's own look-and-feel for the older panels: JUCE's version-4 look with the
// embedded Inter face on buttons and labels, slightly spaced letters, and dark rounded
// tooltips that stay on the display under the mouse. Message thread.
class CustomPluginLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomPluginLookAndFeel();
    ~CustomPluginLookAndFeel() override = default;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The regular Inter face of this look-and-feel, made once and shared by every instance;
    // any thread.
    static juce::Typeface::Ptr getCustomTypeface();

    // The framework's default sans-serif face at height 12, spaced like the rest.
    static juce::Font tooltipFont();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPluginLookAndFeel)
};
} // namespace teqo
