#include "editor/NativeClipControls.h"

#include "theme/WorkspaceTheme.h"

#include <cstdio>

namespace theme = teqo::workspaceTheme;

namespace
{
// The percentage a blend reads as: at most six significant digits, no trailing zeros.
juce::String blendText (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", value * 100.0);
    return juce::String (text) + "% transformed";
}

juce::Colour discAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f));
}

struct Frame
{
    juce::Rectangle<float> disc;
    juce::Point<float> centre;
    bool focusRing;
    bool enabled;
};

Frame frameOf (const juce::Button& button)
{
    const auto disc = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0),
                                              (float) juce::jmax (button.getHeight() - 2, 0));
    return { disc, disc.getCentre(), button.hasKeyboardFocus (false) && ! button.isMouseButtonDown(), button.isEnabled() };
}

void drawOutline (juce::Graphics& g, const Frame& frame, juce::Colour colour)
{
    g.setColour (colour);
    g.drawEllipse (frame.disc, frame.focusRing ? 1.5f : 1.0f);
}

void strokeRounded (juce::Graphics& g, const juce::Path& path)
{
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

//==============================================================================
NativeClipPlaybackSelector::NativeClipPlaybackSelector()
{
    setTitle ("Clip blend");

    slider.setRange (0.0, 1.0, 0.0);
    slider.setValue (1.0, juce::dontSendNotification);
    slider.setTitle ("Original to transformed blend");
    slider.textFromValueFunction = [] (double value) { return blendText (value); };
    slider.setLookAndFeel (&style);

    slider.onDragStart = [this]
    {
        if (slider.isEnabled() && onBlendGesture != nullptr)
            onBlendGesture (true);
    };
    slider.onDragEnd = [this]
    {
        if (onBlendGesture != nullptr)
            onBlendGesture (false);
    };
    slider.onValueChange = [this]
    {
        if (slider.isEnabled() && onBlendChanged != nullptr)
            onBlendChanged ((float) slider.getValue());
    };

    addAndMakeVisible (slider);
}

NativeClipPlaybackSelector::~NativeClipPlaybackSelector()
{
    slider.setLookAndFeel (nullptr);
}

void NativeClipPlaybackSelector::resized()
{
    slider.setBounds (56, 0, juce::jmax (juce::jmax (getWidth() - 56, 0) - 82, 0), getHeight());
}

void NativeClipPlaybackSelector::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setFont (theme::font (12.0f));
    g.setColour (isEnabled() ? theme::muted : theme::muted.withMultipliedAlpha (0.5f));
    g.drawText ("Original", 0, 0, juce::jmin (w, 52), h, juce::Justification::centredLeft, true);
    g.drawText ("Transformed", w - juce::jmin (w, 78), 0, juce::jmin (w, 78), h, juce::Justification::centredRight, true);
}

void NativeClipPlaybackSelector::Style::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                          float, float, juce::Slider::SliderStyle, juce::Slider& drawn)
{
    const auto cy = (float) y + (float) height / 2.0f;
    g.setColour (theme::edge);
    g.fillRoundedRectangle ((float) x, cy - 2.0f, (float) width, 4.0f, 2.0f);

    const auto pressed = drawn.isMouseButtonDown (true);
    const auto brightening = drawn.hasKeyboardFocus (false) && ! pressed ? 0.14f
                           : drawn.isMouseOver (true) || pressed         ? 0.08f
                                                                          : 0.0f;
    auto fill = brightening > 0.0f ? theme::accent.brighter (brightening) : theme::accent;
    fill = fill.withAlpha ((juce::uint8) (drawn.isEnabled() ? 0xff : 0x66));

    g.setColour (fill);
    g.fillRoundedRectangle ((float) x, cy - 2.0f, juce::jmax (sliderPos - (float) x, 0.0f), 4.0f, 2.0f);
    g.fillEllipse (sliderPos - 5.0f, cy - 5.0f, 10.0f, 10.0f);
}

void NativeClipPlaybackSelector::Style::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                                          float startAngle, float endAngle, juce::Slider& drawn)
{
    const auto side = juce::jmin (width, height, 32);
    knob.drawRotarySlider (g, x + (width - side) / 2, y + (height - side) / 2, side, side, position, startAngle, endAngle, drawn);
}

//==============================================================================
NativeClipPlayButton::NativeClipPlayButton() : juce::Button ("Play clip")
{
    setPlaying (false);
}

void NativeClipPlayButton::setPlaying (bool shouldPlay)
{
    playing = shouldPlay;
    setTitle (playing ? "Pause clip" : "Play clip");
    setTooltip (playing ? "Pause clip playback" : "Play the selected audio");
    repaint();
}

void NativeClipPlayButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto frame = frameOf (*this);
    const auto fillAlpha = down ? 0.23f : highlighted || playing ? 0.17f : 0.09f;
    g.setColour (discAlpha (theme::accent, fillAlpha));
    g.fillEllipse (frame.disc);
    drawOutline (g, frame, frame.focusRing ? theme::accent : theme::edge);

    const auto c = frame.centre;
    g.setColour (frame.enabled ? theme::ink : theme::muted);

    if (playing)
    {
        g.fillRoundedRectangle (c.x - 5.0f, c.y - 6.0f, 3.0f, 12.0f, 1.0f);
        g.fillRoundedRectangle (c.x + 2.0f, c.y - 6.0f, 3.0f, 12.0f, 1.0f);
    }
    else
    {
        juce::Path triangle;
        triangle.addTriangle (c.x - 4.0f, c.y - 6.0f, c.x - 4.0f, c.y + 6.0f, c.x + 6.0f, c.y);
        g.fillPath (triangle);
    }
}

//==============================================================================
NativeClipComparisonButton::NativeClipComparisonButton() : juce::Button ("Transformed audio")
{
    setOriginal (false);
}

void NativeClipComparisonButton::setOriginal (bool original)
{
    setToggleState (original, juce::dontSendNotification);
    setTitle (original ? "Original audio" : "Transformed audio");
    setHelpText (original ? "Original audio. Click to hear the transformed clip." : "Transformed audio. Click to hear the original clip.");
    repaint();
}

void NativeClipComparisonButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto frame = frameOf (*this);
    const auto original = getToggleState();

    if (original)
        g.setColour (highlighted ? theme::surface.brighter (0.12f) : theme::surface);
    else
        g.setColour (theme::accent.withAlpha ((juce::uint8) (down ? 0x3b : highlighted ? 0x2b : 0x17)));

    g.fillEllipse (frame.disc);
    drawOutline (g, frame, frame.focusRing ? theme::accent : original ? theme::edge : theme::accent.withAlpha ((juce::uint8) 0x80));

    const auto c = frame.centre;
    juce::Path arrows;
    arrows.startNewSubPath (c.x - 7.0f, c.y - 4.0f);
    arrows.lineTo (c.x + 7.0f, c.y - 4.0f);
    arrows.startNewSubPath (c.x + 3.0f, c.y - 8.0f);
    arrows.lineTo (c.x + 7.0f, c.y - 4.0f);
    arrows.lineTo (c.x + 3.0f, c.y);
    arrows.startNewSubPath (c.x + 7.0f, c.y + 4.0f);
    arrows.lineTo (c.x - 7.0f, c.y + 4.0f);
    arrows.startNewSubPath (c.x - 3.0f, c.y);
    arrows.lineTo (c.x - 7.0f, c.y + 4.0f);
    arrows.lineTo (c.x - 3.0f, c.y + 8.0f);

    const auto icon = original ? theme::muted : theme::accent;
    g.setColour (frame.enabled ? icon : icon.withMultipliedAlpha (0.5f));
    strokeRounded (g, arrows);
}

//==============================================================================
NativeClipExportButton::NativeClipExportButton() : juce::Button ("Export processed audio")
{
    setTooltip ("Save processed audio as a WAV file");
}

void NativeClipExportButton::setExporting (bool shouldShowExport, int percent)
{
    exporting = shouldShowExport;
    progress = percent;
    repaint();
}

void NativeClipExportButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto frame = frameOf (*this);
    auto fill = highlighted ? theme::surface.brighter (0.12f) : theme::surface;
    g.setColour (down ? fill.darker (0.12f) : fill);
    g.fillEllipse (frame.disc);
    drawOutline (g, frame, frame.focusRing ? theme::accent : theme::edge);

    const auto c = frame.centre;

    if (exporting)
    {
        const auto turn = juce::jlimit (0.02f, 1.0f, (float) progress / 100.0f);
        juce::Path ring;
        ring.addCentredArc (c.x, c.y, 0.38f * frame.disc.getWidth(), 0.38f * frame.disc.getHeight(), 0.0f, 0.0f,
                            juce::MathConstants<float>::twoPi * turn, true);
        g.setColour (theme::accent);
        g.strokePath (ring, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.fillRoundedRectangle (c.x - 3.0f, c.y - 3.0f, 6.0f, 6.0f, 1.0f);
        return;
    }

    juce::Path sign;
    sign.startNewSubPath (c.x, c.y + 2.0f);
    sign.lineTo (c.x, c.y - 8.0f);
    sign.startNewSubPath (c.x - 4.0f, c.y - 4.0f);
    sign.lineTo (c.x, c.y - 8.0f);
    sign.lineTo (c.x + 4.0f, c.y - 4.0f);
    sign.startNewSubPath (c.x - 7.0f, c.y);
    sign.lineTo (c.x - 7.0f, c.y + 7.0f);
    sign.lineTo (c.x + 7.0f, c.y + 7.0f);
    sign.lineTo (c.x + 7.0f, c.y);

    g.setColour (frame.enabled ? theme::ink : theme::ink.withMultipliedAlpha (0.5f));
    strokeRounded (g, sign);
}
