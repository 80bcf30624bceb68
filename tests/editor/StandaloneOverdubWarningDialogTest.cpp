#include "editor/StandaloneOverdubWarningDialog.h"
#include "tests/support/TestSupport.h"
#include "tests/theme/ThemeTestSupport.h"
#include "theme/WorkspaceTheme.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
namespace theme = workspaceTheme;
using Dialog = StandaloneOverdubWarningDialog;

const juce::String afterCursorText = " at or after the recording cursor.\n\nOverdub replaces any clip audio the recording reaches, including its "
                           "processed result. Audio outside the recorded range is kept.";

struct DialogParent final : public juce::Component
{
    explicit DialogParent (int width) { setSize (width, 400); }
};
} // namespace

TEST (StandaloneOverdubWarning, MessageCountsTheClips)
{
    EXPECT_EQ (Dialog::message (2, 3), "There are 2 processed clips and 3 unprocessed clips" + afterCursorText);
    EXPECT_EQ (Dialog::message (1, 0), "There is 1 processed clip" + afterCursorText);
    EXPECT_EQ (Dialog::message (0, 1), "There is 1 unprocessed clip" + afterCursorText);
}

TEST (StandaloneOverdubWarning, TheToggleFollowsTheOwnersWidth)
{
    for (const auto& [width, toggle] : std::initializer_list<std::pair<int, int>> { { 200, 180 }, { 243, 180 }, { 300, 236 }, { 423, 359 },
                                                                                  { 500, 360 } })
    {
        DialogParent owner (width);
        Dialog dialog (1, 0, owner);
        EXPECT_EQ (dialog.rememberToggle().getWidth(), toggle) << width;
        EXPECT_EQ (dialog.rememberToggle().getHeight(), 34) << width;
        EXPECT_FALSE (dialog.rememberTicked());
        EXPECT_EQ (dialog.getButton (Dialog::cancelText)->getButtonText(), "Cancel");
    }
}

TEST (StandaloneOverdubWarning, TheConfirmButtonKeepsItsAccentWhenPressed)
{
    DialogParent owner (500);
    Dialog dialog (1, 2, owner);
    Dialog::Style style;
    auto* confirm = dialog.getButton (Dialog::confirmText);
    auto* cancel = dialog.getButton (Dialog::cancelText);
    confirm->setSize (160, 40);
    cancel->setSize (160, 40);

    const auto centre = [&] (juce::Button& button, bool highlighted, bool down)
    {
        return paintedImage (160, 40, [&] (juce::Graphics& g) { style.drawButtonBackground (g, button, {}, highlighted, down); })
            .getPixelAt (80, 20);
    };

    const auto scaled = [] (float divisor)
    {
        return juce::Colour ((juce::uint8) juce::roundToInt (theme::accent.getRed() / divisor),
                             (juce::uint8) juce::roundToInt (theme::accent.getGreen() / divisor),
                             (juce::uint8) juce::roundToInt (theme::accent.getBlue() / divisor));
    };

    EXPECT_TRUE (closeTo (centre (*confirm, false, false), theme::accent));
    EXPECT_TRUE (closeTo (centre (*confirm, true, false), scaled (1.06f)));
    EXPECT_TRUE (closeTo (centre (*confirm, true, true), scaled (1.14f))) << "down wins";
    EXPECT_FALSE (closeTo (centre (*cancel, false, false), theme::accent, 20)) << "Cancel is an ordinary themed button";

    const auto corner = paintedImage (160, 40, [&] (juce::Graphics& g) { style.drawButtonBackground (g, *confirm, {}, false, false); })
                            .getPixelAt (1, 1);
    EXPECT_LT (corner.getAlpha(), 40) << "the corners are rounded";
}

TEST (StandaloneOverdubWarning, EscapeAnswersCancelAndFocusStartsThere)
{
    TEQO_REQUIRE_DISPLAY();
    DialogParent owner (500);
    Dialog dialog (1, 0, owner);
    std::optional<int> answer;
    dialog.enterModalState (true, juce::ModalCallbackFunction::create ([&answer] (int result) { answer = result; }), false);

    // The display's focus is shared with other tests' windows: the dialog is asked where focus goes.
    const auto traverser = dialog.createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (&dialog), dialog.getButton (Dialog::cancelText));

    ASSERT_NE (dialog.getPeer(), nullptr);
    dialog.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (runMessageLoopUntil ([&answer] { return answer.has_value(); }, 3000));
    EXPECT_EQ (*answer, 0);
}
} // namespace teqo::test
