#include "theme/WindowFrameStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace teqo
{
namespace
{
void drawBarBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (workspaceTheme::background);
    if (width > 0)
    {
        g.setColour (workspaceTheme::edge.withAlpha (static_cast<juce::uint8> (0x99)));
        g.fillRect (0, height - 1, width, 1);
    }
}
} // namespace

juce::Rectangle<int> titleTextArea (int titleSpaceX, int titleSpaceWidth, int height) noexcept
{
    return { titleSpaceX + 12, 0, titleSpaceWidth < 25 ? 0 : titleSpaceWidth - 24, height };
}

juce::Rectangle<float> frameButtonInner (int width, int height) noexcept
{
    return juce::Rectangle<int> (2, 2, juce::jmax (0, width - 4), juce::jmax (0, height - 4)).toFloat();
}

WindowFrameStyle::WindowFrameStyle()
{
    setColour (juce::TextButton::textColourOffId, workspaceTheme::ink);
    setColour (juce::TextButton::textColourOnId, workspaceTheme::ink);
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff463851));
}

void WindowFrameStyle::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    drawBarBackground (g, width, height);
}

juce::Font WindowFrameStyle::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return workspaceTheme::cssFont (13.0f, 400);
}

void WindowFrameStyle::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width,
                                                   int height, int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                   bool)
{
    drawBarBackground (g, width, height);
    g.setFont (workspaceTheme::cssFont (12.0f, 500));
    g.setColour (workspaceTheme::muted);
    g.drawText (window.getName(), titleTextArea (titleSpaceX, titleSpaceW, height), juce::Justification::centredLeft,
                true);
}

juce::Button* WindowFrameStyle::createDocumentWindowButton (int buttonType)
{
    class FrameButton final : public juce::Button
    {
    public:
        FrameButton (const juce::String& name, int typeCode) : juce::Button (name), type (typeCode)
        {
            setButtonText (name);
        }

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
        {
            const auto inner = frameButtonInner (getWidth(), getHeight());
            const auto centre = inner.getCentre();

            if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown || hasKeyboardFocus (false))
            {
                g.setColour (type == juce::DocumentWindow::closeButton ? workspaceTheme::record : workspaceTheme::surface);
                g.fillRoundedRectangle (inner, 6.0f);
            }

            g.setColour (workspaceTheme::ink.withAlpha (static_cast<juce::uint8> (isEnabled() ? 0xe6 : 0x66)));
            constexpr auto thickness = 1.2f;
            if (type == juce::DocumentWindow::minimiseButton)
            {
                g.drawLine (centre.x - 5.0f, centre.y + 3.0f, centre.x + 5.0f, centre.y + 3.0f, thickness);
            }
            else if (type == juce::DocumentWindow::closeButton)
            {
                g.drawLine (centre.x - 4.0f, centre.y - 4.0f, centre.x + 4.0f, centre.y + 4.0f, thickness);
                g.drawLine (centre.x - 4.0f, centre.y + 4.0f, centre.x + 4.0f, centre.y - 4.0f, thickness);
            }
            else
            {
                g.drawRect (juce::Rectangle<float> (centre.x - 4.0f, centre.y - 4.0f, 8.0f, 8.0f), thickness);
            }
        }

    private:
        const int type;
    };

    const auto* name = buttonType == juce::DocumentWindow::closeButton      ? "Close window"
                       : buttonType == juce::DocumentWindow::minimiseButton ? "Minimize window"
                                                                            : "Maximize window";
    return new FrameButton (name, buttonType);
}

WindowConstrainer::WindowConstrainer (juce::ResizableWindow& windowToConstrain) : window (windowToConstrain)
{
}

juce::ComponentBoundsConstrainer* WindowConstrainer::getWrappedConstrainer() const
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent()))
        return editor->getConstrainer();
    return nullptr;
}

juce::BorderSize<int> WindowConstrainer::getAdditionalBorder() const
{
    auto frame = juce::BorderSize<int>();
    if (window.isOnDesktop())
        if (auto* peer = window.getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                frame = *size;

    const auto content = window.getContentComponentBorder();
    return { frame.getTop() + content.getTop(), frame.getLeft() + content.getLeft(),
             frame.getBottom() + content.getBottom(), frame.getRight() + content.getRight() };
}
} // namespace teqo
