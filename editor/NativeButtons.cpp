#include "editor/NativeButtons.h"

#include "theme/WorkspaceTheme.h"

#include <cmath>

namespace teqo
{
namespace
{
namespace theme = workspaceTheme;

constexpr float easing = 0.125f;
constexpr float snapDistance = 0.001f;

// Disabled colours of the older styles: halfway to a translucent grey, then fainter.
juce::Colour faded (juce::Colour colour)
{
    const auto mixed = colour.interpolatedWith (juce::Colour (0x40606060), 0.5f);
    return mixed.withMultipliedAlpha (0.7f);
}

// The point of a mouse event inside the component it is converted into.
bool releasedInside (juce::Component& component, const juce::MouseEvent& event)
{
    return component.getLocalBounds().contains (event.getEventRelativeTo (&component).getPosition());
}

juce::Rectangle<float> nonNegative (float x, float y, float width, float height)
{
    return { x, y, juce::jmax (0.0f, width), juce::jmax (0.0f, height) };
}
} // namespace

bool EasedPress::step() noexcept
{
    const auto nextHover = hover + (hoverTarget - hover) * easing;
    const auto nextPress = press + (pressTarget - press) * easing;

    if (std::abs (nextHover - hoverTarget) <= snapDistance && std::abs (nextPress - pressTarget) <= snapDistance)
    {
        hover = hoverTarget;
        press = pressTarget;
        return false;
    }

    hover = nextHover;
    press = nextPress;
    return true;
}

bool isPopupMenuPress (const juce::ModifierKeys& mods) noexcept
{
    return mods.isRightButtonDown() || (mods.isCtrlDown() && mods.isLeftButtonDown()) || mods.isPopupMenu();
}

//==============================================================================
NativeRecordButton::NativeRecordButton (const juce::String& caption) : text (caption)
{
    setWantsKeyboardFocus (false);
    startTimerHz (60);
}

NativeRecordButton::~NativeRecordButton()
{
    stopTimer();
}

void NativeRecordButton::requestRepaint()
{
    ++repaints;
    repaint();
}

void NativeRecordButton::setButtonText (const juce::String& caption)
{
    if (text == caption)
        return;

    text = caption;
    requestRepaint();
}

void NativeRecordButton::setArmed (bool isArmed)
{
    if (armed == isArmed)
        return;

    armed = isArmed;

    // A blink that stops starts from the beginning next time.
    if (! armed)
    {
        pulse = 0.0f;
        pulsePhase = 0.0f;
    }

    requestRepaint();
}

void NativeRecordButton::setRecording (bool isRecording)
{
    if (recording == isRecording)
        return;

    recording = isRecording;
    requestRepaint();
}

void NativeRecordButton::setCompactStyle (bool compact)
{
    if (compactStyle != compact)
    {
        compactStyle = compact;
        requestRepaint();
    }
}

void NativeRecordButton::clearAnimation()
{
    eased.clear();
    requestRepaint();
}

void NativeRecordButton::tick()
{
    auto moving = false;

    if (isEnabled() || ! eased.atRest())
        moving = eased.step();

    if (armed && ! recording)
    {
        pulsePhase += 0.16f;

        if (pulsePhase > juce::MathConstants<float>::twoPi)
            pulsePhase -= juce::MathConstants<float>::twoPi;

        pulse = (std::sin (pulsePhase) + 1.0f) * 0.5f;
        requestRepaint();
    }
    else if (moving)
    {
        requestRepaint();
    }
}

void NativeRecordButton::mouseEnter (const juce::MouseEvent&)
{
    eased.hoverTarget = isEnabled() ? 1.0f : 0.0f;
}

void NativeRecordButton::mouseExit (const juce::MouseEvent&)
{
    eased.hoverTarget = 0.0f;
}

void NativeRecordButton::mouseDown (const juce::MouseEvent& event)
{
    if (isPopupMenuPress (event.mods))
    {
        menuPress = true;

        if (isEnabled() && onModeMenu != nullptr)
            onModeMenu();

        return;
    }

    menuPress = false;
    eased.pressTarget = isEnabled() ? 1.0f : 0.0f;
}

void NativeRecordButton::mouseUp (const juce::MouseEvent& event)
{
    if (std::exchange (menuPress, false) || isPopupMenuPress (event.mods))
    {
        eased.pressTarget = 0.0f;
        return;
    }

    eased.pressTarget = 0.0f;

    if (isEnabled() && releasedInside (*this, event) && onClick != nullptr)
        onClick();
}

std::unique_ptr<juce::AccessibilityHandler> NativeRecordButton::createAccessibilityHandler()
{
    auto press = [safe = juce::Component::SafePointer<NativeRecordButton> (this)]
    {
        auto* button = safe.getComponent();

        if (button == nullptr || ! button->isEnabled())
            return;

        if (const auto& click = button->onClick)
            click();
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button,
                                                         juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                                 std::move (press)));
}

void NativeRecordButton::paint (juce::Graphics& g)
{
    if (compactStyle)
        paintCompact (g);
    else
        paintClassic (g);
}

void NativeRecordButton::paintCompact (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto visualHeightValue = getProperties()["buttonVisualHeight"];
    const auto hasVisualHeight = ! visualHeightValue.isVoid();
    const auto visualHeight = hasVisualHeight ? (float) visualHeightValue : 0.0f;
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto inset = visualHeight > 0.0f ? juce::jmax (1.0f, (height - visualHeight) * 0.5f) : 1.0f;
    const auto body = nonNegative (inset, inset, width - 2.0f * inset, height - 2.0f * inset);

    auto colour = theme::record.brighter (eased.hover * 0.06f).darker (eased.press * 0.16f);

    if (armed)
        colour = colour.interpolatedWith (juce::Colour (0xffc93c50), pulse * 0.25f);

    if (! enabled)
        colour = colour.withMultipliedAlpha (0.45f);

    const auto corner = body.getHeight() * 0.5f;
    g.setColour (colour);
    g.fillRoundedRectangle (body, corner);
    g.setColour (juce::Colour (0x29ffffff));
    g.drawRoundedRectangle (body, corner, 1.0f);

    const auto ink = enabled ? theme::ink : theme::ink.withMultipliedAlpha (0.55f);
    const auto markLeft = hasVisualHeight ? inset + 12.0f : 19.0f;
    const juce::Rectangle<float> mark (markLeft, body.getCentreY() - 4.0f, 8.0f, 8.0f);
    g.setColour (ink);

    if (armed || recording)
        g.fillRoundedRectangle (mark, 1.0f);
    else
        g.fillEllipse (mark);

    if (hasVisualHeight)
    {
        g.setFont (theme::cssFont (12.0f, 400));
        const auto area = nonNegative (inset + 24.0f, inset, juce::jmax (0.0f, body.getWidth() - 24.0f) - 8.0f, body.getHeight());
        g.drawText (text, area.toNearestInt(), juce::Justification::centred, true);
    }
    else
    {
        g.setFont (theme::font (15.0f));
        g.drawText (text, juce::Rectangle<int> (30, 0, juce::jmax (0, getWidth() - 40), getHeight()), juce::Justification::centred, true);
    }
}

void NativeRecordButton::paintClassic (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto body = getLocalBounds().toFloat().reduced (8.0f);

    const juce::Colour idle (0xff8c190e);
    const juce::Colour active (0xffe44847);
    auto base = recording ? active : armed ? idle.interpolatedWith (active, 0.5f) : idle;
    auto first = base.brighter (eased.hover * 0.2f).darker (eased.press * 0.2f);
    auto second = base.darker (0.35f).brighter (eased.hover * 0.1f);

    if (! enabled)
    {
        first = faded (first);
        second = faded (second);
    }

    g.setGradientFill (juce::ColourGradient (first, body.getX(), body.getBottom(), second, body.getRight(), body.getY(), false));
    g.fillRoundedRectangle (body, 10.0f);

    const auto gloss = body.withHeight (body.getHeight() * 0.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 0x1a : 0x0d)), 0.0f, gloss.getY(),
                                             juce::Colours::transparentWhite, 0.0f, gloss.getBottom(), false));
    g.fillRoundedRectangle (gloss, 10.0f);

    g.setColour (enabled ? juce::Colours::white : juce::Colour (0x80ffffff));
    g.setFont (theme::font (15.0f));
    g.drawText (text, body.toNearestInt(), juce::Justification::centred, true);
}

//==============================================================================
NativeRecordModeSwitch::NativeRecordModeSwitch (const juce::String& name) : juce::ToggleButton (name)
{
    setName (name);
    setClickingTogglesState (true);
    setMouseClickGrabsKeyboardFocus (false);
    setTitle ("Overdub");
    setTooltip ("Off: stop at the next clip. On: replace existing audio in the recorded range.");
}

void NativeRecordModeSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto font = theme::font (10.5f);
    const auto captionWidth = juce::GlyphArrangement::getStringWidth (font, getButtonText());
    const auto inner = nonNegative (2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f);
    const auto contentWidth = captionWidth + 32.0f;
    const auto contentLeft = inner.getX() + (inner.getWidth() - contentWidth) * 0.5f;
    const juce::Rectangle<float> track (contentLeft + contentWidth - 26.0f, inner.getCentreY() - 7.0f, 26.0f, 14.0f);

    const auto enabled = isEnabled();
    const auto alpha = enabled ? 1.0f : 0.4f;
    const auto on = getToggleState();
    const auto focusRing = hasKeyboardFocus (false) && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    const juce::Rectangle<float> knob (track.getX() + (on ? 14.0f : 2.0f), track.getY() + 2.0f, 10.0f, 10.0f);

    if (static_cast<bool> (getProperties()["workspaceGlass"]))
    {
        theme::drawGlassControl (g, track, 7.0f, theme::accent, on, 0.0f, 0.0f, enabled, focusRing, -1.0f);
        const auto from = on ? theme::background.brighter (0.08f) : theme::ink;
        const auto to = on ? theme::background : theme::glassLight;
        g.setGradientFill (juce::ColourGradient (from.withMultipliedAlpha (alpha), track.getX(), track.getY(),
                                                 to.withMultipliedAlpha (alpha), track.getRight(), track.getBottom(), false));
        g.fillEllipse (knob);
    }
    else
    {
        g.setColour ((on ? theme::accent : theme::edge).withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (track, 7.0f);
        g.setColour ((on ? theme::background : theme::ink).withMultipliedAlpha (alpha));
        g.fillEllipse (knob);
    }

    g.setFont (font);
    g.setColour ((highlighted || down ? theme::ink : theme::muted).withMultipliedAlpha (alpha));
    g.drawText (getButtonText(), juce::Rectangle<float> (contentLeft, inner.getY(), captionWidth, inner.getHeight()),
                juce::Justification::centredLeft, false);

    if (focusRing)
    {
        g.setColour (theme::ink.withAlpha ((juce::uint8) 0x0f));
        g.fillRoundedRectangle (inner, 5.0f);
    }
}

//==============================================================================
AnimatedButton::AnimatedButton (const juce::String& text, int buttonStyle) : label (text), style (buttonStyle)
{
    startTimerHz (120);
}

AnimatedButton::~AnimatedButton()
{
    stopTimer();
}

void AnimatedButton::setLabel (const juce::String& newLabel)
{
    if (label != newLabel)
    {
        label = newLabel;
        repaint();
    }
}

void AnimatedButton::setEnabled (bool enabled)
{
    if (enabled)
    {
        juce::Component::setEnabled (true);
        repaint();
        return;
    }

    if (! isEnabled())
        return;

    juce::Component::setEnabled (false);
    eased.clear();
    repaint();
}

void AnimatedButton::tick()
{
    if (! isEnabled() && eased.atRest())
        return;

    if (eased.step())
        repaint();
}

void AnimatedButton::mouseEnter (const juce::MouseEvent&)
{
    eased.hoverTarget = isEnabled() ? 1.0f : 0.0f;
}

void AnimatedButton::mouseExit (const juce::MouseEvent&)
{
    eased.hoverTarget = 0.0f;
}

void AnimatedButton::mouseDown (const juce::MouseEvent&)
{
    eased.pressTarget = isEnabled() ? 1.0f : 0.0f;
}

void AnimatedButton::mouseUp (const juce::MouseEvent& event)
{
    eased.pressTarget = 0.0f;

    if (isEnabled() && releasedInside (*this, event) && onClick != nullptr)
        onClick();
}

void AnimatedButton::paint (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto margin = width * 0.01f + 5.5f;
    const auto body = nonNegative (margin, margin, width - 2.0f * margin, height - 2.0f * margin);

    struct Pair
    {
        juce::Colour first, second;
    };

    const auto grey = juce::Colour (0xff52525a);
    const Pair base = style == primary ? Pair { juce::Colour (0xff6051c9), juce::Colour (0xff5e4fc7) }
                                       : Pair { juce::Colour (0xff4f4f56), juce::Colour (0xff4d4d54) };
    const Pair hover = style == primary ? Pair { juce::Colour (0xff6c5de1), juce::Colour (0xff6253cb) }
                                        : Pair { grey.withMultipliedSaturation (1.1f).withMultipliedBrightness (1.12f),
                                                 grey.withMultipliedSaturation (0.9f).withMultipliedBrightness (1.04f) };
    const Pair press = style == primary ? Pair { juce::Colour (0xff6355e8), juce::Colour (0xff493faf) }
                                        : Pair { juce::Colour (0xff42424a), juce::Colour (0xff3e3e46) };

    const auto hoverAmount = enabled ? eased.hover : 0.0f;
    const auto pressAmount = enabled ? eased.press : 0.0f;
    auto blend = [&] (juce::Colour from, juce::Colour towardsHover, juce::Colour towardsPress)
    {
        auto colour = enabled ? from : faded (from);
        const auto hovered = enabled ? towardsHover : faded (towardsHover);
        const auto pressed = enabled ? towardsPress : faded (towardsPress);
        return colour.interpolatedWith (hovered, hoverAmount).interpolatedWith (pressed, pressAmount);
    };

    const auto first = blend (base.first, hover.first, press.first);
    const auto second = blend (base.second, hover.second, press.second);

    g.setGradientFill (juce::ColourGradient (first, body.getX(), body.getBottom() - body.getHeight() * hoverAmount, second,
                                             body.getRight(), body.getY() + body.getHeight() * hoverAmount, false));
    g.fillRoundedRectangle (body, 10.0f);

    const auto gloss = body.withHeight (body.getHeight() * 0.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 0x1a : 0x0d)), 0.0f, body.getY(),
                                             juce::Colours::transparentWhite, 0.0f, gloss.getBottom(), false));
    g.fillRoundedRectangle (gloss, 10.0f);

    g.setColour (enabled ? juce::Colours::white : juce::Colour (0x66ffffff));
    g.setFont (juce::Font (juce::FontOptions (14.5f)));
    g.drawText (label, body.toNearestInt(), juce::Justification::centred, true);
}
} // namespace teqo
