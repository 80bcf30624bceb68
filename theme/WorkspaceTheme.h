#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The one visual vocabulary of the native views: colours, the embedded Inter faces and the
// glass control. Nothing here changes at run time apart from the typefaces made on first use.
namespace teqo::workspaceTheme
{
inline const juce::Colour background { 0xff111317 };      // windows, pages, menu and title bars
inline const juce::Colour surface { 0xff23232d };         // panels, plain buttons, menus
inline const juce::Colour edge { 0xff383a41 };            // outlines, separators, tracks
inline const juce::Colour ink { 0xfff2f3f6 };             // primary text and icons
inline const juce::Colour muted { 0xffa9aab2 };           // secondary text
inline const juce::Colour accent { 0xffc0a3f1 };          // glass tint, slider and knob values
inline const juce::Colour dropEdge { 0xffbca3e0 };        // file-drop target outline
inline const juce::Colour positive { 0xff8bcca1 };        // positive state
inline const juce::Colour record { 0xffbd3045 };          // recording red
inline const juce::Colour glassLight { 0xffe0cef5 };      // glass sheen
inline const juce::Colour glassRim { 0xffddd1f5 };        // glass rim
inline const juce::Colour glassReflection { 0xfff4e9ff }; // glass reflection

// The embedded Inter faces. cssFont picks one by CSS weight.
enum class Face
{
    regular,
    medium,
    semibold,
    bold,
};

// The face a CSS-style weight selects: 700 and up bold, 600 semibold, 500 medium, else regular.
Face faceForWeight (int weight) noexcept;

// The typeface of one embedded face, made once on first use; any thread.
juce::Typeface::Ptr typeface (Face face);

// The regular face, shared by both font factories; any thread.
juce::Typeface::Ptr regularTypeface();

// A font of the face chosen by `weight`, with `size` as its point (em) height, as a CSS font
// size in pixels; any thread.
juce::Font cssFont (float size, int weight);

// A font of the regular face with `height` as the framework's font height (ascent plus
// descent), so it draws smaller than cssFont for the same number; any thread.
juce::Font font (float height);

// Everything the glass control paints, worked out from its arguments alone.
struct GlassLayers
{
    float opacity = 1.0f;
    juce::Rectangle<float> shadowBounds;
    juce::Colour shadow;
    juce::Colour body;
    std::array<juce::Colour, 3> sheen;    // stops at 0, 0.58 and 1 along the diagonal
    std::array<juce::Colour, 3> rim;      // stops at 0, 0.45 and 1 along the diagonal
    juce::Rectangle<float> rimBounds;
    std::array<juce::Colour, 2> highlight; // top and bottom of the inner highlight
    juce::Rectangle<float> highlightBounds;
    float highlightCornerSize = 0.0f;
    bool focusRing = false;
    juce::Colour focus;
};

// The layers of a glass control; a negative tintAmount asks for the default share. Any thread.
GlassLayers glassLayers (juce::Rectangle<float> bounds, float cornerSize, juce::Colour tint, bool active,
                         float hover, float press, bool enabled, bool focusRing, float tintAmount);

// Draws the rounded glass control into `g`, leaving its state as it was; message thread (or
// any thread drawing into its own image).
void drawGlassControl (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize, juce::Colour tint,
                       bool active, float hover, float press, bool enabled, bool focusRing, float tintAmount);
} // namespace teqo::workspaceTheme
