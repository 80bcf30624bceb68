#include "theme/WorkspacePrompt.h"

namespace teqo::workspacePrompts
{
namespace theme = workspaceTheme;

namespace
{
constexpr int primaryResult = 1;
constexpr int middleResult = 2;
constexpr int cancelResult = 0;

// The framework's layout never breaks inside a word, so a word wider than the line gets a
// zero-width space after each character, where the line may then break.
juce::String breakableInsideLongWords (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray words;
    words.addTokens (text, " ", "");
    for (auto& word : words)
    {
        if (juce::GlyphArrangement::getStringWidth (font, word) <= width)
            continue;
        juce::String broken;
        for (auto character = word.getCharPointer(); ! character.isEmpty(); ++character)
            broken << juce::String::charToString (*character) << juce::String::charToString (0x200b);
        word = broken;
    }
    return words.joinIntoString (" ");
}

juce::TextLayout layoutText (const juce::String& text, const juce::Font& font, juce::Colour colour,
                             juce::AttributedString::WordWrap wrap, int width)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::left);
    string.setWordWrap (wrap);
    string.append (wrap == juce::AttributedString::byChar
                       ? breakableInsideLongWords (text, font, static_cast<float> (width))
                       : text,
                   font, colour);

    juce::TextLayout layout;
    layout.createLayout (string, static_cast<float> (width));
    return layout;
}
} // namespace

int promptWidth (std::optional<int> ownerWidth, bool touch) noexcept
{
    if (! ownerWidth.has_value())
        return 480;
    return juce::jmin (480, juce::jmax (*ownerWidth - 32, touch ? 240 : 360));
}

int promptHeaderHeight (float titleHeight) noexcept
{
    return static_cast<int> (std::ceil (titleHeight)) + 44;
}

int promptHeight (float titleHeight, float messageHeight, bool touch) noexcept
{
    return promptHeaderHeight (titleHeight) + static_cast<int> (std::ceil (messageHeight)) + 110 + (touch ? 4 : 0);
}

ButtonPlaces promptButtonPlaces (int width, int height, bool touch) noexcept
{
    const auto buttonHeight = touch ? 44 : 40;
    const auto y = height - buttonHeight - 24;
    return { { width - 124, y, 100, buttonHeight },
             { width - 232, y, 100, buttonHeight },
             { 24, y, juce::jmax (0, juce::jmin (width, 380) - 264), buttonHeight } };
}

int promptButtonCount (int textCount) noexcept
{
    return textCount == 3 ? 3 : juce::jlimit (0, 2, textCount);
}

int answerIndex (int result, int textCount) noexcept
{
    const auto last = juce::jmax (0, textCount - 1);
    if (result == primaryResult)
        return 0;
    if (result == middleResult && textCount == 3)
        return 1;
    return last;
}

//==============================================================================
void Prompt::Style::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    const auto lit = highlighted || (button.hasKeyboardFocus (false) && ! button.isMouseButtonDown());
    const auto shape = button.getLocalBounds().reduced (1).toFloat();
    const auto result = button.getCommandID();

    const auto fillShape = [&] (juce::Colour colour, float litBrightening, float downDarkening)
    {
        if (lit)
            colour = colour.brighter (litBrightening);
        if (down)
            colour = colour.darker (downDarkening);
        g.setColour (colour);
        g.fillRoundedRectangle (shape, 12.0f);
    };

    if (result == primaryResult)
    {
        fillShape (destructive ? theme::record : theme::accent, 0.06f, 0.12f);
        return;
    }

    // The middle button shows as text only until it is hovered, focused or pressed.
    if (! lit && ! down && result != cancelResult)
        return;

    fillShape (theme::surface, 0.1f, 0.08f);

    if (result == cancelResult)
    {
        g.setColour (theme::edge);
        g.drawRoundedRectangle (shape, 12.0f, 1.0f);
    }
}

void Prompt::Style::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto darkOnAccent = button.getCommandID() == primaryResult && ! destructive;
    g.setColour (darkOnAccent ? theme::background : theme::ink);
    g.setFont (theme::cssFont (13.0f, 600));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
Prompt::Prompt (const juce::MessageBoxOptions& optionsToUse, juce::Component& ownerToFit, bool touchLayout,
                bool isDestructive)
    : juce::AlertWindow (optionsToUse.getTitle(), optionsToUse.getMessage(), juce::MessageBoxIconType::NoIcon,
                         &ownerToFit),
      options (optionsToUse),
      owner (&ownerToFit),
      touch (touchLayout),
      destructive (isDestructive)
{
    style.destructive = destructive;

    setOpaque (false);
    setLookAndFeel (&style);
    setColour (juce::AlertWindow::textColourId, theme::ink);

    const auto texts = options.getNumButtons();
    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey);
    const auto escapeKey = juce::KeyPress (juce::KeyPress::escapeKey);

    if (texts == 3)
        addButton (options.getButtonText (1), middleResult,
                   juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0));
    if (texts >= 2)
        addButton (options.getButtonText (texts - 1), cancelResult, escapeKey, destructive ? returnKey : juce::KeyPress());
    if (texts >= 1)
        addButton (options.getButtonText (0), primaryResult, destructive ? juce::KeyPress() : returnKey);

    // Tab follows the buttons left to right on screen, the order in which they were added.
    for (int i = 0; i < getNumButtons(); ++i)
        getButton (i)->setExplicitFocusOrder (i + 1);

    fitToOwner();
    setDropShadowEnabled (true);
}

Prompt::~Prompt()
{
    setLookAndFeel (nullptr);
}

bool Prompt::allButtonsMade() const
{
    return getNumButtons() == promptButtonCount (options.getNumButtons());
}

void Prompt::fitToOwner()
{
    const auto width = promptWidth (owner != nullptr ? std::optional<int> (owner->getWidth()) : std::nullopt, touch);

    titleLayout = layoutText (options.getTitle(), theme::cssFont (18.0f, 600), theme::ink,
                              juce::AttributedString::byChar, width - 48);
    messageLayout = layoutText (options.getMessage(), theme::cssFont (13.0f, 400), theme::muted,
                                juce::AttributedString::byWord, width - 48);
    headerHeight = promptHeaderHeight (titleLayout.getHeight());

    centreAroundComponent (owner.getComponent(), width,
                           promptHeight (titleLayout.getHeight(), messageLayout.getHeight(), touch));
    resized();
}

void Prompt::userTriedToCloseWindow()
{
    exitModalState (cancelResult);
}

void Prompt::focusButton (const juce::String& buttonText)
{
    focusText = buttonText;
    if (auto* button = getButton (focusText))
        button->grabKeyboardFocus();
}

void Prompt::broughtToFront()
{
    juce::AlertWindow::broughtToFront();

    // Without a window manager nothing focuses a newly mapped window, so the prompt asks again.
    if (! hasKeyboardFocus (true))
        focusButton (focusText);
}

std::unique_ptr<juce::ComponentTraverser> Prompt::createKeyboardFocusTraverser()
{
    // When the window gains focus later, it goes to the chosen button, not the first in tab order.
    struct Traverser final : public juce::KeyboardFocusTraverser
    {
        explicit Traverser (Prompt& p) : prompt (p) {}

        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            if (auto* button = prompt.getButton (prompt.focusText))
                return button;
            return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
        }

        Prompt& prompt;
    };
    return std::make_unique<Traverser> (*this);
}

void Prompt::lookAndFeelChanged()
{
    juce::AlertWindow::lookAndFeelChanged();

    // The prompt's own size and positions always win over the alert window's layout.
    if (allButtonsMade())
        fitToOwner();
}

void Prompt::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    const auto card = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f));
    g.setColour (theme::surface);
    g.fillRoundedRectangle (card, 18.0f);
    g.setColour (theme::edge);
    g.drawRoundedRectangle (card, 18.0f, 1.0f);

    if (width - 1.0f > 1.0f)
        g.fillRect (juce::Rectangle<float> (1.0f, static_cast<float> (headerHeight), width - 2.0f, 1.0f));

    const auto header = static_cast<float> (headerHeight);
    titleLayout.draw (g, { 24.0f, 22.0f, width - 48.0f, header - 40.0f });
    messageLayout.draw (g, { 24.0f, header + 18.0f, width - 48.0f, height - header - 100.0f });
}

void Prompt::resized()
{
    if (! allButtonsMade())
        return;

    const auto places = promptButtonPlaces (getWidth(), getHeight(), touch);
    const auto texts = options.getNumButtons();
    const auto place = [this] (int textIndex, juce::Rectangle<int> bounds)
    {
        if (auto* button = getButton (options.getButtonText (textIndex)))
            button->setBounds (bounds);
    };

    if (texts >= 1)
        place (0, places.first);
    if (texts >= 2)
        place (texts - 1, places.last);
    if (texts == 3)
        place (1, places.middle);
}

//==============================================================================
void ask (juce::Component& owner, std::unique_ptr<Prompt>& slot, std::unique_ptr<Prompt> prompt,
          const juce::String& focusText, std::function<void (int result)> onAnswer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (prompt != nullptr);

    slot = std::move (prompt);
    auto* shown = slot.get();

    const juce::Component::SafePointer<juce::Component> weakOwner (&owner);
    shown->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [weakOwner, &slot, shown, answer = std::move (onAnswer)] (int result)
                                {
                                    // The slot belongs to the owner, so it is only touched while the owner lives.
                                    if (weakOwner == nullptr || slot.get() != shown)
                                        return;
                                    slot.reset();
                                    if (answer != nullptr)
                                        answer (result);
                                }),
                            false);

    shown->focusButton (focusText);
}
} // namespace teqo::workspacePrompts
