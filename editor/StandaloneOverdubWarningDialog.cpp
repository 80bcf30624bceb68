#include "editor/StandaloneOverdubWarningDialog.h"

#include "theme/WorkspaceTheme.h"

namespace teqo
{
namespace theme = workspaceTheme;

namespace
{
bool isConfirm (const juce::Button& button)
{
    return button.getButtonText() == StandaloneOverdubWarningDialog::confirmText;
}

juce::Rectangle<float> insetShape (int w, int h, float inset)
{
    return { inset, inset, (float) juce::jmax (0.0f, (float) w - 2.0f * inset), (float) juce::jmax (0.0f, (float) h - 2.0f * inset) };
}

juce::String countPhrase (int n, const char* word)
{
    return juce::String (n) + " " + word + (n == 1 ? " clip" : " clips");
}
} // namespace

//==============================================================================
void StandaloneOverdubWarningDialog::Style::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                                                  bool highlighted, bool down)
{
    if (! isConfirm (button))
        return workspaceTheme::LookAndFeel::drawButtonBackground (g, button, colour, highlighted, down);

    const auto divisor = down ? 1.14f : highlighted ? 1.06f : 1.0f;
    const auto fill = juce::Colour::fromRGBA ((juce::uint8) juce::roundToInt (theme::accent.getRed() / divisor),
                                              (juce::uint8) juce::roundToInt (theme::accent.getGreen() / divisor),
                                              (juce::uint8) juce::roundToInt (theme::accent.getBlue() / divisor), theme::accent.getAlpha());
    g.setColour (fill);
    g.fillRoundedRectangle (insetShape (button.getWidth(), button.getHeight(), 1.0f), 20.0f);
}

void StandaloneOverdubWarningDialog::Style::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (isConfirm (button) ? theme::background : theme::ink);
    g.setFont (theme::font (13.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);

    if (button.hasKeyboardFocus (false) && ! button.isMouseButtonDown())
    {
        g.setColour (theme::ink);
        g.drawRoundedRectangle (insetShape (button.getWidth(), button.getHeight(), 3.0f), 17.0f, 1.0f);
    }
}

void StandaloneOverdubWarningDialog::Style::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>&,
                                                          juce::TextLayout& layout)
{
    const auto box = insetShape (window.getWidth(), window.getHeight(), 1.0f);
    g.setColour (theme::surface);
    g.fillRoundedRectangle (box, 16.0f);
    g.setColour (theme::edge);
    g.drawRoundedRectangle (box, 16.0f, 1.0f);
    layout.draw (g, { 16.0f, 28.0f, box.getWidth() - 30.0f, box.getHeight() - 80.0f });
}

juce::Font StandaloneOverdubWarningDialog::Style::getAlertWindowTitleFont()
{
    auto title = theme::font (20.0f);
    return title.withStyle (title.getStyleFlags() | juce::Font::bold);
}

juce::Font StandaloneOverdubWarningDialog::Style::getAlertWindowMessageFont()
{
    return theme::font (14.0f);
}

//==============================================================================
StandaloneOverdubWarningDialog::RememberChoice::RememberChoice() : juce::ToggleButton ("Don't warn me again")
{
    setClickingTogglesState (true);
    setToggleState (false, juce::dontSendNotification);
}

void StandaloneOverdubWarningDialog::RememberChoice::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto y = (float) (h - 22) / 2.0f;
    const auto on = getToggleState();

    auto box = theme::accent;

    if (! on)
    {
        box = theme::edge;

        if (highlighted || down)
            box = juce::Colour::fromRGBA ((juce::uint8) juce::roundToInt (255.0f - (255.0f - box.getRed()) / 1.15f),
                                          (juce::uint8) juce::roundToInt (255.0f - (255.0f - box.getGreen()) / 1.15f),
                                          (juce::uint8) juce::roundToInt (255.0f - (255.0f - box.getBlue()) / 1.15f), box.getAlpha());
    }

    g.setColour (box);
    g.fillRoundedRectangle ({ 1.0f, y, 22.0f, 22.0f }, 5.0f);

    if (on)
    {
        juce::Path tick;
        tick.startNewSubPath (6.0f, y + 11.0f);
        tick.lineTo (10.0f, y + 15.0f);
        tick.lineTo (18.0f, y + 6.0f);
        g.setColour (theme::background);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour (theme::ink);
    g.setFont (theme::font (14.0f));
    g.drawText (getButtonText(), juce::Rectangle<int> (33, 0, juce::jmax (0, w - 33), h), juce::Justification::centredLeft, true);

    if (hasKeyboardFocus (false) && ! isMouseButtonDown())
    {
        g.setColour (theme::accent);
        g.drawRoundedRectangle ({ -1.0f, y - 2.0f, 26.0f, 26.0f }, 7.0f, 1.0f);
    }
}

//==============================================================================
StandaloneOverdubWarningDialog::StandaloneOverdubWarningDialog (std::int32_t processed, std::int32_t unprocessed, juce::Component& owner)
    : juce::AlertWindow ("Record over existing clips?", message (processed, unprocessed), juce::MessageBoxIconType::NoIcon, &owner)
{
    setLookAndFeel (&style);

    rememberChoice.setSize (rememberWidth (owner.getWidth()), 34);
    addCustomComponent (&rememberChoice);

    setColour (juce::AlertWindow::backgroundColourId, theme::surface);
    setColour (juce::AlertWindow::textColourId, theme::ink);
    setColour (juce::AlertWindow::outlineColourId, theme::edge);

    addButton (cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    addButton (confirmText, 1);
}

StandaloneOverdubWarningDialog::~StandaloneOverdubWarningDialog()
{
    setLookAndFeel (nullptr);
}

juce::String StandaloneOverdubWarningDialog::message (std::int32_t processed, std::int32_t unprocessed)
{
    juce::String parts;

    if (processed > 0)
        parts = countPhrase (processed, "processed");

    if (unprocessed > 0)
        parts << (parts.isNotEmpty() ? " and " : "") << countPhrase (unprocessed, "unprocessed");

    return juce::String ("There ") + (processed + unprocessed == 1 ? "is " : "are ") + parts
         + " at or after the recording cursor.\n\nOverdub replaces any clip audio the recording reaches, including its processed "
           "result. Audio outside the recorded range is kept.";
}

int StandaloneOverdubWarningDialog::rememberWidth (int ownerWidth) noexcept
{
    return ownerWidth < 244 ? 180 : ownerWidth < 424 ? ownerWidth - 64 : 360;
}

std::unique_ptr<juce::ComponentTraverser> StandaloneOverdubWarningDialog::createKeyboardFocusTraverser()
{
    struct Traverser final : public juce::KeyboardFocusTraverser
    {
        explicit Traverser (StandaloneOverdubWarningDialog& d) : dialog (d) {}

        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            if (auto* cancel = dialog.getButton (cancelText))
                return cancel;

            return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
        }

        StandaloneOverdubWarningDialog& dialog;
    };

    return std::make_unique<Traverser> (*this);
}
} // namespace teqo
