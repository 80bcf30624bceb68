#pragma once

#include "theme/WorkspaceLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace teqo
{
// The warning before a standalone take records with Overdub over existing clips: how many
// clips the take may overwrite, "Cancel" (0, also Escape) or "Record with Overdub" (1), and a
// toggle that stops further warnings. The editor owns it while it is open and runs it modally;
// the modal manager never deletes it. Message thread.
class StandaloneOverdubWarningDialog final : public juce::AlertWindow
{
public:
    static constexpr const char* cancelText = "Cancel";
    static constexpr const char* confirmText = "Record with Overdub";

    // The dialog's look: the theme's, with an accent "Record with Overdub" button.
    class Style final : public workspaceTheme::LookAndFeel
    {
    public:
        Style() = default;
        ~Style() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                                   bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
        int getAlertWindowButtonHeight() override { return 40; }
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Style)
    };

    // "Don't warn me again".
    class RememberChoice final : public juce::ToggleButton
    {
    public:
        RememberChoice();
        ~RememberChoice() override = default;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RememberChoice)
    };

    StandaloneOverdubWarningDialog (std::int32_t processed, std::int32_t unprocessed, juce::Component& owner);
    ~StandaloneOverdubWarningDialog() override;

    // The body text for the two counts.
    static juce::String message (std::int32_t processed, std::int32_t unprocessed);

    // The toggle's width for an owner of this width.
    static int rememberWidth (int ownerWidth) noexcept;

    bool rememberTicked() const { return rememberChoice.getToggleState(); }
    RememberChoice& rememberToggle() noexcept { return rememberChoice; }

    // Focus, when the window gains it, goes to "Cancel".
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    Style style;
    RememberChoice rememberChoice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneOverdubWarningDialog)
};
} // namespace teqo
