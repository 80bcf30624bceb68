// The drawer's own widgets (rows, avatar, sheet, divider, credit balance) and its look-and-feel.

#include "editor/WorkspaceDrawerOverlay.h"

#include "theme/WorkspaceTheme.h"
#include "utilities/BoundedParsing.h"
#include "utilities/CheckedNumbers.h"

#include <cmath>
#include <limits>

namespace theme = teqo::workspaceTheme;

namespace
{
bool disabledOrInDisabled (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return true;

    return false;
}

// Keyboard focus without a mouse button held on the component.
bool keyboardFocused (const juce::Component& component)
{
    return component.hasKeyboardFocus (false) && ! component.isMouseButtonDown();
}

void strokeOpenPath (juce::Graphics& g, const juce::Path& path, float thickness, juce::PathStrokeType::JointStyle joint,
                     juce::PathStrokeType::EndCapStyle end)
{
    g.strokePath (path, juce::PathStrokeType (thickness, joint, end));
}

// A right-pointing arrow: a shaft from x0 to x0 + length and a head of `head` at its end.
juce::Path arrow (float x0, float cy, float length, float head)
{
    juce::Path path;
    path.startNewSubPath (x0, cy);
    path.lineTo (x0 + length, cy);
    path.startNewSubPath (x0 + length - head, cy - head);
    path.lineTo (x0 + length, cy);
    path.lineTo (x0 + length - head, cy + head);
    return path;
}
} // namespace

//==============================================================================
WorkspaceDrawerOverlay::Row::Row (const juce::String& caption, const juce::String& subtitleText, const juce::String& iconPath)
    : juce::Button (caption), subtitle (subtitleText)
{
    if (iconPath.isEmpty())
        return;

    // The icon is parsed once; the path data is our own.
    const auto svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"none\" stroke=\"#a9aab2\" "
                     "stroke-width=\"1.7\" stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\""
                     + iconPath + "\"/></svg>";

    if (const auto xml = teqo::parseXml (svg, 4))
        icon = juce::Drawable::createFromSVG (*xml);
}

void WorkspaceDrawerOverlay::Row::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto cy = (float) h / 2.0f;
    const auto focused = keyboardFocused (*this);
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2));

    if (highlighted || down || focused)
    {
        g.setColour (juce::Colour (down ? 0x14ffffffu : 0x09ffffffu));
        g.fillRoundedRectangle (box, 12.0f);
    }

    if (focused)
    {
        g.setColour (theme::accent);
        g.drawRoundedRectangle (box, 12.0f, 1.0f);
    }

    auto textX = 8;
    auto textW = w - 33;

    if (icon != nullptr)
    {
        icon->drawWithin (g, { 8.0f, cy - 9.5f, 19.0f, 19.0f }, juce::RectanglePlacement::centred, 1.0f);
        textX = 40;
        textW = w - 65;
    }

    auto ink = theme::ink;
    if (disabledOrInDisabled (*this))
        ink = ink.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (ink.getAlpha() * 0.45f)));

    g.setColour (ink);
    g.setFont (theme::cssFont (titleSize, titleWeight));
    const auto top = (h - 42) / 2;

    if (subtitle.isEmpty())
        g.drawText (getButtonText(), textX, 0, textW, h, juce::Justification::centredLeft, true);
    else
        g.drawText (getButtonText(), textX, top, textW, 20, juce::Justification::centredLeft, true);

    if (subtitle.isNotEmpty())
    {
        g.setColour (theme::muted);
        g.setFont (theme::cssFont (11.0f, 400));
        g.drawText (subtitle, textX, top + 25, textW, 17, juce::Justification::centredLeft, true);
    }

    g.setColour (theme::muted);
    strokeOpenPath (g, arrow ((float) w - 22.0f, cy, 10.0f, 4.0f), 1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

//==============================================================================
void WorkspaceDrawerOverlay::Avatar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path circle;
    circle.addEllipse (bounds);
    g.reduceClipRegion (circle);

    if (photo.isNull())
    {
        g.setColour (theme::accent.withAlpha ((juce::uint8) 0x14));
        g.fillAll();
        g.setColour (theme::accent);
        g.setFont (theme::cssFont (14.0f, 400));
        g.drawText (initials, getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    // Covers the circle: the shorter side fills it, the longer one is cropped evenly.
    const auto scale = juce::jmax (bounds.getWidth() / (float) photo.getWidth(), bounds.getHeight() / (float) photo.getHeight());
    const auto drawnW = (float) photo.getWidth() * scale;
    const auto drawnH = (float) photo.getHeight() * scale;
    g.drawImageTransformed (photo, juce::AffineTransform::scale (scale).translated ((bounds.getWidth() - drawnW) / 2.0f,
                                                                                    (bounds.getHeight() - drawnH) / 2.0f));
}

//==============================================================================
void WorkspaceDrawerOverlay::Sheet::paint (juce::Graphics& g)
{
    paintFace (g, getWidth(), getHeight(), drawer.glass.isAttached());
}

void WorkspaceDrawerOverlay::Sheet::paintFace (juce::Graphics& g, int width, int height, bool glassAttached)
{
    const auto w = (float) width;
    const auto h = (float) height;
    g.fillAll (juce::Colour (glassAttached ? 0x6b20202au : 0xff20202au));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x06ffffffu), 0.0f, 0.0f, juce::Colour (0x00ffffffu), w, h / 2.0f, false));
    g.fillAll();
    g.setColour (theme::edge);
    g.fillRect (0, 70, width, 1);
    g.fillRect (0, height - 61, width, 1);
    g.setColour (juce::Colour (0x24ffffffu));
    g.fillRect (0, 0, 1, height);
}

void WorkspaceDrawerOverlay::Divider::paint (juce::Graphics& g)
{
    g.fillAll (theme::edge);
}

//==============================================================================
WorkspaceDrawerOverlay::CreditBalance::CreditBalance() : juce::Button ({})
{
    updateCaption();
}

WorkspaceDrawerOverlay::CreditBalance::~CreditBalance() = default;

void WorkspaceDrawerOverlay::CreditBalance::updateCaption()
{
    auto composed = amountText + " " + caption;
    if (purchasable)
        composed << ". Plans & purchases";

    if (composed != getButtonText())
    {
        setButtonText (composed);
        repaint();
    }

    setTitle (composed);
}

std::unique_ptr<juce::AccessibilityHandler> WorkspaceDrawerOverlay::CreditBalance::createAccessibilityHandler()
{
    if (purchasable)
        return juce::Button::createAccessibilityHandler();

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

bool WorkspaceDrawerOverlay::CreditBalance::showGain (const juce::var& addition, double nowMs, bool reduced)
{
    const auto id = addition.getProperty ("id", {}).toString();
    const auto amount = teqo::checkedInt64 (addition.getProperty ("amount", 0)).value_or (0);

    if (id.isEmpty() || id == gainId || amount < 1)
        return false;

    // The service's amounts may be anything; their sum stops at the largest count.
    const auto shown = gainVisible ? gainAmount : 0;
    gainId = id;
    gainAmount = amount > std::numeric_limits<std::int64_t>::max() - shown ? std::numeric_limits<std::int64_t>::max() : amount + shown;
    gainStart = nowMs;
    gainVisible = true;
    gainReduced = reduced;
    gainAlpha = 1.0f;
    gainOffset = 0.0f;

    setDescription (juce::String (gainAmount) + " reward credits added.");

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    repaint();
    return true;
}

void WorkspaceDrawerOverlay::CreditBalance::stepGain (double nowMs, bool reduced)
{
    const auto e = juce::jmax (0.0, nowMs - gainStart);

    if (e >= gainMilliseconds)
    {
        endGain();
        return;
    }

    gainReduced = reduced;

    if (reduced)
    {
        gainAlpha = 1.0f;
        gainOffset = 0.0f;
    }
    else
    {
        gainAlpha = (float) juce::jmin (1.0, (gainMilliseconds - e) / 450.0);
        gainOffset = e < 450.0 ? (float) (-5.0 * e / 450.0) : -5.0f;
    }

    repaint();
}

void WorkspaceDrawerOverlay::CreditBalance::endGain()
{
    gainVisible = false;
    gainAmount = 0;
    setDescription ({});
    repaint();
}

void WorkspaceDrawerOverlay::CreditBalance::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto badgeText = "+" + juce::String (gainAmount);
    const auto badgeFont = theme::cssFont (13.0f, 600);
    const auto amountFont = theme::cssFont (22.0f, 600);
    const auto a = juce::GlyphArrangement::getStringWidth (amountFont, amountText);
    const auto p = juce::jmin (juce::GlyphArrangement::getStringWidth (badgeFont, badgeText) + 18.0f, (float) (W - 34));
    const auto badge = teqo::drawer::badgePlace (W, a, p, gainOffset);

    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (0, W - 2), (float) juce::jmax (0, H - 2));
    const auto fillAlpha = (juce::uint8) (down ? 46 : highlighted ? 36 : 26);
    g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (fillAlpha), 1.0f, 1.0f,
                                             juce::Colours::white.withAlpha ((juce::uint8) 6), (float) W - 1.0f, (float) H - 1.0f, false));
    g.fillRoundedRectangle (r, 16.0f);

    const auto focusRing = hasKeyboardFocus (false) && ! isMouseButtonDown();
    g.setColour (theme::accent.withAlpha (focusRing ? 1.0f : highlighted ? 0.38f : 0.22f));
    g.drawRoundedRectangle (r, 16.0f, 1.0f);

    g.setColour (theme::ink);
    g.setFont (amountFont);
    g.drawText (amountText, 17, 12, W - 70, 29, juce::Justification::centredLeft, true);

    const auto onCaptionLine = gainVisible && badge.y == 41.0f;
    const auto cw = onCaptionLine ? juce::jmax (30, (int) badge.x) - 29 : W - 34;
    g.setColour (theme::muted);
    g.setFont (theme::cssFont (11.0f, 400));
    g.drawText (caption, 17, 43, cw, 17, juce::Justification::centredLeft, true);

    if (purchasable)
    {
        const auto w = (float) W;
        g.setColour (theme::accent);
        g.setFont (theme::cssFont (12.0f, 500));
        g.drawText ("Plans & purchases", 17, 72, W - 50, 18, juce::Justification::centredLeft, true);
        g.drawRoundedRectangle ({ w - 41.0f, 18.0f, 23.0f, 17.0f }, 3.0f, 1.5f);
        g.drawLine (w - 41.0f, 24.0f, w - 18.0f, 24.0f, 1.5f);
        g.drawLine (w - 36.0f, 30.0f, w - 31.0f, 30.0f, 1.5f);
        strokeOpenPath (g, arrow (w - 30.0f, 81.0f, 10.0f, 4.0f), 1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    }

    if (gainVisible)
    {
        const juce::Rectangle<float> box (badge.x, badge.y, p, 22.0f);
        g.setColour (theme::positive.withAlpha (0.1f * gainAlpha));
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (theme::positive.withAlpha (gainAlpha));
        g.setFont (badgeFont);
        g.drawText (badgeText, box, juce::Justification::centred, true);
    }
}

//==============================================================================
WorkspaceDrawerOverlay::Style::Style()
{
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff292932u));
    setColour (juce::TextEditor::textColourId, theme::ink);
    setColour (juce::TextEditor::outlineColourId, theme::edge);
    setColour (juce::TextEditor::focusedOutlineColourId, theme::accent);
    setColour (juce::TooltipWindow::backgroundColourId, theme::surface);
    setColour (juce::TooltipWindow::textColourId, theme::ink);
    setColour (juce::TooltipWindow::outlineColourId, theme::edge);
}

void WorkspaceDrawerOverlay::Style::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                          bool highlighted, bool down)
{
    const auto id = button.getComponentID();
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto focused = keyboardFocused (button);

    if (id != "copyright-redemption" && id != "drawer-auth" && (highlighted || down || focused))
    {
        g.setColour (theme::surface.brighter (down ? 0.14f : 0.08f));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 12.0f);
    }

    if (focused)
    {
        g.setColour (theme::accent);
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1), 12.0f, 1.0f);
    }
}

void WorkspaceDrawerOverlay::Style::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto id = button.getComponentID();
    const auto text = button.getButtonText();
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto cx = (float) w / 2.0f;
    const auto cy = (float) h / 2.0f;
    const auto disabled = disabledOrInDisabled (button);

    if (id == "copyright-redemption")
    {
        g.setColour (theme::muted);
        g.setFont (theme::cssFont (11.0f, 400));
        g.drawText (text, 0, 0, w, h, juce::Justification::centredRight, true);
        return;
    }

    if (id == "drawer-auth")
    {
        const auto colour = disabled ? theme::accent.withMultipliedAlpha (0.5f) : theme::accent;
        const auto font = theme::cssFont (12.0f, 400);
        const auto tw = (int) std::ceil (juce::GlyphArrangement::getStringWidth (font, text));
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, 0, 0, tw, h, juce::Justification::centredLeft, false);
        g.strokePath (arrow ((float) tw + 11.0f, cy, 8.0f, 4.0f),
                      juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    if (text == "Close menu")
    {
        g.setColour (theme::ink);
        g.drawLine (cx - 5.0f, cy - 5.0f, cx + 5.0f, cy + 5.0f, 1.5f);
        g.drawLine (cx - 5.0f, cy + 5.0f, cx + 5.0f, cy - 5.0f, 1.5f);
        return;
    }

    if (text == "Back to menu")
    {
        juce::Path path;
        path.startNewSubPath (cx, cy - 5.0f);
        path.lineTo (cx - 5.0f, cy);
        path.lineTo (cx, cy + 5.0f);
        path.startNewSubPath (cx - 5.0f, cy);
        path.lineTo (cx + 6.0f, cy);
        g.setColour (theme::ink);
        strokeOpenPath (g, path, 1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        return;
    }

    g.setColour (disabled ? theme::ink.withMultipliedAlpha (0.5f) : theme::ink);
    g.setFont (theme::cssFont (13.0f, 400));
    g.drawText (text, 0, 0, w, h, juce::Justification::centred, true);
}

void WorkspaceDrawerOverlay::Style::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool, bool)
{
    const auto w = toggle.getWidth();
    const auto h = toggle.getHeight();
    const auto ticked = toggle.getToggleState();

    g.setColour (ticked ? theme::accent : theme::edge);
    g.fillRoundedRectangle (3.0f, 3.0f, (float) juce::jmax (0, w - 6), (float) juce::jmax (0, h - 6), 5.0f);

    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (6.0f, 11.0f);
        tick.lineTo (10.0f, 15.0f);
        tick.lineTo (17.0f, 7.0f);
        g.setColour (theme::background);
        strokeOpenPath (g, tick, 1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    }

    if (keyboardFocused (toggle))
    {
        g.setColour (theme::accent);
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1), 6.0f, 1.0f);
    }
}

void WorkspaceDrawerOverlay::Style::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2));
    g.setColour (theme::surface.brighter (0.08f));
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (theme::edge);
    g.drawRoundedRectangle (box, 10.0f, 1.0f);

    juce::Path chevron;
    chevron.startNewSubPath ((float) width - 21.0f, 0.46f * (float) height);
    chevron.lineTo ((float) width - 17.0f, 0.56f * (float) height);
    chevron.lineTo ((float) width - 13.0f, 0.46f * (float) height);
    g.setColour (theme::muted);
    strokeOpenPath (g, chevron, 1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

juce::Font WorkspaceDrawerOverlay::Style::getComboBoxFont (juce::ComboBox&)
{
    return theme::cssFont (12.0f, 400);
}

void WorkspaceDrawerOverlay::Style::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (label.getComponentID() != "account-name")
    {
        teqo::WorkspacePopupMenuStyle::drawLabel (g, label);
        return;
    }

    auto colour = label.findColour (juce::Label::textColourId);
    if (disabledOrInDisabled (label))
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (label.getFont());
    g.drawText (label.getText(), label.getLocalBounds(), juce::Justification::centredLeft, true);
}

juce::TextLayout WorkspaceDrawerOverlay::Style::tooltipLayout (const juce::String& text, float maxWidth)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::left);
    string.setLineSpacing (0.0f);
    string.append (text, theme::cssFont (13.0f, 400), theme::ink);

    juce::TextLayout layout;
    layout.createLayout (string, maxWidth);
    return layout;
}

juce::Rectangle<int> WorkspaceDrawerOverlay::Style::getTooltipBounds (const juce::String& text, juce::Point<int> screenPosition,
                                                                      juce::Rectangle<int> parentArea)
{
    const auto textWidth = (int) std::ceil (juce::GlyphArrangement::getStringWidth (theme::cssFont (13.0f, 400), text));
    return teqo::drawer::tooltipBounds (
        textWidth, [&text] (int layoutWidth) { return (int) std::ceil (tooltipLayout (text, (float) layoutWidth).getHeight()); },
        screenPosition, parentArea);
}

void WorkspaceDrawerOverlay::Style::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (theme::surface);
    g.setColour (theme::edge);
    g.drawRect (0, 0, width, height, 1);
    tooltipLayout (text, (float) (juce::jmax (21, width) - 20)).draw (g, { 10.0f, 6.0f, (float) (width - 20), (float) (height - 12) });
}

//==============================================================================
namespace teqo::drawer
{
juce::Point<float> badgePlace (int width, float amountWidth, float badgeWidth, float offset) noexcept
{
    if (amountWidth + 29.0f + badgeWidth < (float) (width - 55))
        return { amountWidth + 29.0f, 16.0f + offset };

    return { (float) width - badgeWidth - 17.0f, 41.0f };
}

juce::Rectangle<int> tooltipBounds (int textWidth, std::function<int (int layoutWidth)> textHeight, juce::Point<int> pointer,
                                    juce::Rectangle<int> parent)
{
    const auto px = parent.getX(), py = parent.getY(), pw = parent.getWidth(), ph = parent.getHeight();
    const auto maxW = juce::jmin (pw, 316);
    const auto w = juce::jmax (juce::jmin (textWidth + 20, maxW - 16), 21);
    const auto th = textHeight (w - 20);

    auto y = pointer.y > py + ph / 2 ? pointer.y - th - 18 : pointer.y + 6;
    const auto innerH = juce::jmax (0, ph - 16);
    const auto height = juce::jmin (th + 12, innerH);
    y = juce::jlimit (py + 8, py + 8 + juce::jmax (0, innerH - (th + 12)), y);

    auto x = pointer.x > px + pw / 2 ? pointer.x - w - 12 : pointer.x + 18;
    const auto innerW = juce::jmax (0, pw - 16);
    const auto width = juce::jmin (w, innerW);
    x = juce::jlimit (px + 8, px + 8 + juce::jmax (0, innerW - w), x);

    return { x, y, width, height };
}
} // namespace teqo::drawer
