#pragma once

#include "theme/WorkspaceLookAndFeel.h"

#include <functional>
#include <memory>
#include <optional>

namespace teqo::workspacePrompts
{
// Layout of the prompt as functions of sizes alone.

// The prompt's width: 480 without an owner, else the owner's width less 32 within
// [360 (240 for touch), 480].
int promptWidth (std::optional<int> ownerWidth, bool touch) noexcept;

// The height of the title block, which is also where the divider line sits.
int promptHeaderHeight (float titleHeight) noexcept;

// The whole prompt's height for a laid-out title and message.
int promptHeight (float titleHeight, float messageHeight, bool touch) noexcept;

// Where the buttons of a prompt of that size go: primary at the right, the cancelling one
// left of it, the middle one (three texts only) at the left.
struct ButtonPlaces
{
    juce::Rectangle<int> first;
    juce::Rectangle<int> last;
    juce::Rectangle<int> middle;
};

ButtonPlaces promptButtonPlaces (int width, int height, bool touch) noexcept;

// How many buttons a prompt makes for that many texts: the first and the last text, and the
// middle one only when there are exactly three. One text gives one primary button; texts
// between the second and the last of a longer list are left out, so no answer is ever one
// that callers would read as another button's.
int promptButtonCount (int textCount) noexcept;

// The position in the list of texts that a prompt's answer stands for: 1 the first, 2 the
// middle of three, anything else (the last button, Escape, the close request) the last.
int answerIndex (int result, int textCount) noexcept;

// The one modal question dialog of the native views: a rounded dark card with a title, a
// divider, a message and two or three buttons, sized after its owner and centred over it.
// The modal result is the pressed button's value: 1 first, 2 middle, 0 last or the close
// request. Message thread only.
class Prompt : public juce::AlertWindow
{
public:
    // The prompt's own look: buttons drawn by their return value.
    class Style : public workspaceTheme::LookAndFeel
    {
    public:
        Style() = default;
        ~Style() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

        // The first button performs a destructive action: it is drawn red.
        bool destructive = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Style)
    };

    // Builds the dialog, hidden: title, message and button texts come from `options` (primary
    // first, cancel last); `owner` sizes and centres it.
    Prompt (const juce::MessageBoxOptions& options, juce::Component& owner, bool touch, bool destructive);
    ~Prompt() override;

    // Lays out title and message and sets the size and position from the owner.
    void fitToOwner();

    // The system's close request answers 0, as the last button does.
    void userTriedToCloseWindow() override;

    // Puts keyboard focus on the button of `buttonText`, now if the window can take it, else as soon
    // as the window is mapped or activated (a window still being mapped cannot take focus).
    void focusButton (const juce::String& buttonText);

    void lookAndFeelChanged() override;
    void broughtToFront() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Style style;
    juce::MessageBoxOptions options;
    juce::Component::SafePointer<juce::Component> owner;
    bool touch = false;
    bool destructive = false;
    juce::TextLayout titleLayout;
    juce::TextLayout messageLayout;
    int headerHeight = 0;
    juce::String focusText;

    bool allButtonsMade() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Prompt)
};

// Shows `prompt` modally for `owner` and keeps it in `slot`, which must belong to the owner;
// a prompt already in the slot is destroyed. Focus starts on the button of `focusText`.
// When answered while the owner still exists and still holds this prompt, the slot is
// emptied, the prompt destroyed and `onAnswer` called with the result; otherwise nothing
// happens. Message thread.
void ask (juce::Component& owner, std::unique_ptr<Prompt>& slot, std::unique_ptr<Prompt> prompt,
          const juce::String& focusText, std::function<void (int result)> onAnswer);
} // namespace teqo::workspacePrompts
