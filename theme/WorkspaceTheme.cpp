#include "theme/WorkspaceTheme.h"

#include "theme/EmbeddedFonts.h"

namespace teqo::workspaceTheme
{
Face faceForWeight (int weight) noexcept
{
    if (weight >= 700)
        return Face::bold;
    if (weight >= 600)
        return Face::semibold;
    if (weight >= 500)
        return Face::medium;
    return Face::regular;
}

juce::Typeface::Ptr regularTypeface()
{
    static const auto face = embeddedTypeface ("inter.ttf");
    return face;
}

juce::Typeface::Ptr typeface (Face face)
{
    static const auto medium = embeddedTypeface ("inter-medium.ttf");
    static const auto semibold = embeddedTypeface ("inter-semibold.ttf");
    static const auto bold = embeddedTypeface ("inter-bold.ttf");

    switch (face)
    {
        case Face::medium: return medium;
        case Face::semibold: return semibold;
        case Face::bold: return bold;
        case Face::regular: break;
    }
    return regularTypeface();
}

juce::Font cssFont (float size, int weight)
{
    return juce::Font (juce::FontOptions (typeface (faceForWeight (weight))).withPointHeight (size));
}

juce::Font font (float height)
{
    return juce::Font (juce::FontOptions (regularTypeface()).withHeight (height));
}

GlassLayers glassLayers (juce::Rectangle<float> bounds, float cornerSize, juce::Colour tint, bool active,
                         float hover, float press, bool enabled, bool focusRing, float tintAmount)
{
    GlassLayers layers;
    const auto o = enabled ? 1.0f : 0.38f;
    layers.opacity = o;

    layers.shadowBounds = bounds.translated (0.0f, 1.2f);
    layers.shadow = background.withAlpha (0.28f * o);

    const auto share = tintAmount >= 0.0f ? tintAmount : (active ? 0.24f : 0.07f);
    layers.body = surface.interpolatedWith (tint, share)
                      .brighter (0.06f * hover)
                      .darker (0.09f * press)
                      .withAlpha (o);

    layers.sheen = { glassLight.withAlpha ((0.2f + 0.04f * hover - 0.06f * press) * o),
                     glassLight.withAlpha ((active ? 0.055f : 0.02f) * o),
                     glassReflection.withAlpha ((active ? 0.13f : 0.07f) * o) };

    layers.rim = { glassRim.withAlpha (0.55f * o),
                   glassRim.withAlpha (0.16f * o),
                   tint.withAlpha ((active ? 0.4f : 0.22f) * o) };
    layers.rimBounds = bounds.reduced (0.5f);

    layers.highlight = { ink.withAlpha (0.2f * o), ink.withAlpha (0.015f * o) };
    layers.highlightBounds = bounds.reduced (1.4f);
    layers.highlightCornerSize = juce::jmax (0.0f, cornerSize - 1.0f);

    layers.focusRing = focusRing;
    layers.focus = ink.withAlpha (o);
    return layers;
}

namespace
{
// A gradient along the diagonal of `bounds` with one stop between its two ends.
juce::ColourGradient diagonal (juce::Rectangle<float> bounds, const std::array<juce::Colour, 3>& stops, double middle)
{
    juce::ColourGradient gradient (stops[0], bounds.getTopLeft(), stops[2], bounds.getBottomRight(), false);
    gradient.addColour (middle, stops[1]);
    return gradient;
}
} // namespace

void drawGlassControl (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize, juce::Colour tint,
                       bool active, float hover, float press, bool enabled, bool focusRing, float tintAmount)
{
    const auto layers = glassLayers (bounds, cornerSize, tint, active, hover, press, enabled, focusRing, tintAmount);
    const juce::Graphics::ScopedSaveState saved (g);

    g.setColour (layers.shadow);
    g.fillRoundedRectangle (layers.shadowBounds, cornerSize);

    g.setColour (layers.body);
    g.fillRoundedRectangle (bounds, cornerSize);

    g.setGradientFill (diagonal (bounds, layers.sheen, 0.58));
    g.fillRoundedRectangle (bounds, cornerSize);

    g.setGradientFill (diagonal (bounds, layers.rim, 0.45));
    g.drawRoundedRectangle (layers.rimBounds, cornerSize, 1.0f);

    g.setGradientFill (juce::ColourGradient (layers.highlight[0], bounds.getX(), bounds.getY(),
                                             layers.highlight[1], bounds.getX(), bounds.getBottom(), false));
    g.drawRoundedRectangle (layers.highlightBounds, layers.highlightCornerSize, 0.6f);

    if (layers.focusRing)
    {
        g.setColour (layers.focus);
        g.drawRoundedRectangle (layers.rimBounds, cornerSize, 1.5f);
    }
}
} // namespace teqo::workspaceTheme
