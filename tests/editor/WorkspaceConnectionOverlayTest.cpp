#include "editor/WorkspaceConnectionOverlay.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using Rect = juce::Rectangle<int>;

TEST (ConnectionCardLayout, CentresTheColumnAndStacksTheButtons)
{
    // Only the retry button.
    const auto retryOnly = connectionCardLayout (300, 400, true, false, { false, false, false });
    EXPECT_EQ (retryOnly.retry, Rect (24, 270, 252, 44));

    // Retry and cancel with all three recovery buttons.
    const auto full = connectionCardLayout (600, 600, true, true, { true, true, true });
    EXPECT_EQ (full.retry, Rect (80, 293, 216, 44));
    EXPECT_EQ (full.cancel, Rect (304, 293, 216, 44));
    EXPECT_EQ (full.recovery[0], Rect (80, 395, 216, 44));
    EXPECT_EQ (full.recovery[1], Rect (304, 395, 216, 44));
    EXPECT_EQ (full.recovery[2], Rect (80, 447, 440, 44));

    // One recovery button alone takes the whole width; without a top row the row sits higher.
    const auto playOnly = connectionCardLayout (600, 600, false, false, { false, false, true });
    EXPECT_EQ (playOnly.recovery[2], Rect (80, (600 - 270) / 2 + 218, 440, 44));

    // A card narrower than its column keeps a column of 1 and a top margin of 8.
    const auto tiny = connectionCardLayout (20, 100, true, true, { false, false, false });
    EXPECT_EQ (tiny.retry, Rect (9, 200, 0, 44));
    EXPECT_EQ (tiny.cancel, Rect (17, 200, 0, 44));
}

class ConnectionCard : public ::testing::Test
{
protected:
    juce::Component host;
    WorkspaceConnectionOverlay card { host };

    void SetUp() override { host.setBounds (0, 0, 600, 600); }
};

struct StateCase
{
    const char* name;
    bool opening, updateRequired, jobRunning, canCancel, cancelPending, awaitingSignIn;
    bool retryVisible, retryEnabled, cancelVisible, cancelEnabled;
    juce::String cancelText;
};

class CardStates : public ConnectionCard, public ::testing::WithParamInterface<StateCase> {};

TEST_P (CardStates, ShapeTheButtons)
{
    const auto& row = GetParam();
    card.setRecovery (true, true, true, false, {});
    card.setState (row.opening, row.updateRequired, false, row.jobRunning, row.canCancel, row.cancelPending, row.awaitingSignIn);

    EXPECT_EQ (card.retryButton.isVisible(), row.retryVisible);
    EXPECT_EQ (card.retryButton.isEnabled(), row.retryEnabled);
    EXPECT_EQ (card.cancelButton.isVisible(), row.cancelVisible);
    EXPECT_EQ (card.cancelButton.isEnabled(), row.cancelEnabled);
    EXPECT_EQ (card.cancelButton.getButtonText(), row.cancelText);

    // Opening or awaiting a sign-in hides the recovery buttons, and setRecovery cannot show them.
    const auto recoveryAllowed = ! row.opening && ! row.awaitingSignIn;
    card.setRecovery (true, true, true, false, {});
    EXPECT_EQ (card.exportOriginalButton.isVisible(), recoveryAllowed);
    EXPECT_EQ (card.playButton.isVisible(), recoveryAllowed);
}

INSTANTIATE_TEST_SUITE_P (
    Table, CardStates,
    ::testing::Values (StateCase { "opening", true, false, false, false, false, false, false, false, false, false, "Cancellation pending" },
                       StateCase { "failed", false, false, false, false, false, false, true, true, false, false, "Cancellation pending" },
                       StateCase { "updateRequired", false, true, false, false, false, false, false, false, false, false, "Cancellation pending" },
                       StateCase { "failedWithJob", false, false, true, true, false, false, true, true, true, true, "Cancel job" },
                       StateCase { "cancelPending", false, false, true, false, true, false, true, true, true, false, "Cancellation pending" },
                       StateCase { "jobThatCannotCancel", false, false, true, false, false, false, true, true, false, false, "Cancellation pending" },
                       StateCase { "awaitingSignIn", false, false, true, true, false, true, false, true, false, true, "Cancel job" }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (ConnectionCard, KeepsTheFirst300CharactersOfTheDetailAndNamesThePlayState)
{
    card.setState (false, false, false, false, false, false, false);
    card.setRecovery (false, false, true, true, juce::String::repeatedString ("d", 301));
    EXPECT_EQ (card.getDetail(), juce::String::repeatedString ("d", 300));
    EXPECT_EQ (card.playButton.getButtonText(), "Pause clip");
    card.setRecovery (false, false, true, false, "short");
    EXPECT_EQ (card.playButton.getButtonText(), "Play clip");
    EXPECT_EQ (card.getDetail(), "short");
}

TEST_F (ConnectionCard, RunsItsTimerOnlyWhileShownAtTheRateOfItsFace)
{
    card.setState (true, false, false, false, false, false, false);
    EXPECT_EQ (card.timerRateHz(), 30);
    card.setState (true, false, true, false, false, false, false);
    EXPECT_EQ (card.timerRateHz(), 10) << "reduced motion";
    card.setState (false, false, false, false, false, false, true);
    EXPECT_EQ (card.timerRateHz(), 30) << "awaiting sign-in animates";
    card.setState (false, false, false, false, false, false, false);
    EXPECT_EQ (card.timerRateHz(), 10);
}

TEST_F (ConnectionCard, WithoutANativeWindowIsAPlainChildOfTheHost)
{
    card.area = { 10, 20, 300, 200 };
    card.shown = true;
    card.updateSurface();

    EXPECT_EQ (card.getParentComponent(), &host);
    EXPECT_FALSE (card.isOnDesktop());
    EXPECT_EQ (card.getBounds(), card.area);
    EXPECT_TRUE (card.isVisible());
    EXPECT_FALSE (card.isAttachedToWindow());

    card.shown = false;
    card.updateSurface();
    EXPECT_FALSE (card.isVisible());
}

TEST_F (ConnectionCard, ClicksRunTheirHooks)
{
    std::vector<juce::String> clicked;
    card.onRetry = [&] { clicked.push_back ("retry"); };
    card.onCancel = [&] { clicked.push_back ("cancel"); };
    card.onExportOriginal = [&] { clicked.push_back ("original"); };
    card.onExportClip = [&] { clicked.push_back ("clip"); };
    card.onPlay = [&] { clicked.push_back ("play"); };

    for (auto* button : { &card.retryButton, &card.cancelButton, &card.exportOriginalButton, &card.exportClipButton, &card.playButton })
        button->triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return clicked.size() == 5; }));
    EXPECT_EQ (clicked, (std::vector<juce::String> { "retry", "cancel", "original", "clip", "play" }));
}

TEST (ConnectionCardOnScreen, AttachesToTheHostWindowAndAsksForAnAccessRefreshOnce)
{
    TEQO_REQUIRE_DISPLAY();

    juce::Component window;
    window.setBounds (100, 100, 800, 600);
    juce::Component editor;
    window.addAndMakeVisible (editor);
    editor.setBounds (50, 40, 700, 500);
    WorkspaceConnectionOverlay card (editor);
    int refreshes = 0;
    card.onAccessRefresh = [&] { ++refreshes; };
    window.addToDesktop (0);
    window.setVisible (true);

    card.area = { 0, 0, 700, 500 };
    card.shown = true;
    card.updateSurface();

    EXPECT_TRUE (card.isOnDesktop());
    EXPECT_TRUE (card.isAttachedToWindow());
    EXPECT_EQ (card.getAttachedWindow(), window.getWindowHandle());
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (50, 40, 700, 500)) << "in the window's coordinates";
    card.updateSurface();
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return refreshes == 1; }));

    // Hidden again: off the desktop, a child of its host.
    card.shown = false;
    card.updateSurface();
    EXPECT_FALSE (card.isOnDesktop());
    EXPECT_EQ (card.getParentComponent(), &editor);
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (refreshes, 1);
    window.removeFromDesktop();
}
} // namespace
} // namespace teqo
