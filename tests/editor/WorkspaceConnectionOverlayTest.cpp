#include "editor/WorkspaceConnectionOverlay.h"
#include "tests/support/TestSupport.h"
#include "theme/WorkspaceTheme.h"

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

struct ConnectionStateCase
{
    const char* name;
    bool opening, updateRequired, jobRunning, canCancel, cancelPending, awaitingSignIn;
    bool retryVisible, retryEnabled, cancelVisible, cancelEnabled;
    juce::String cancelText;
};

class CardStates : public ConnectionCard, public ::testing::WithParamInterface<ConnectionStateCase> {};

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
    ::testing::Values (ConnectionStateCase { "opening", true, false, false, false, false, false, false, false, false, false, "Cancellation pending" },
                       ConnectionStateCase { "failed", false, false, false, false, false, false, true, true, false, false, "Cancellation pending" },
                       ConnectionStateCase { "updateRequired", false, true, false, false, false, false, false, false, false, false, "Cancellation pending" },
                       ConnectionStateCase { "failedWithJob", false, false, true, true, false, false, true, true, true, true, "Cancel job" },
                       ConnectionStateCase { "cancelPending", false, false, true, false, true, false, true, true, true, false, "Cancellation pending" },
                       ConnectionStateCase { "jobThatCannotCancel", false, false, true, false, false, false, true, true, false, false, "Cancellation pending" },
                       ConnectionStateCase { "awaitingSignIn", false, false, true, true, false, true, false, true, false, true, "Cancel job" }),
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

// Colours equal up to the rounding of blending.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1
           && std::abs (a.getBlue() - b.getBlue()) <= 1 && a.getAlpha() == b.getAlpha();
}

// The card at its size, painted into an image.
juce::Image paintCard (WorkspaceConnectionOverlay& card)
{
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    juce::Graphics g (image);
    card.paint (g);
    return image;
}

TEST_F (ConnectionCard, DrawsTheOpeningBarsStillWithReducedMotionAndMovingOtherwise)
{
    card.setSize (600, 600);
    card.setState (true, false, true, false, false, false, false);
    const auto still = paintCard (card);
    const auto bar = workspaceTheme::background.overlaidWith (workspaceTheme::accent.withAlpha ((juce::uint8) 0xa3));

    // The centre bar is 57.6 high around y 209: from 180.2 to 237.8.
    EXPECT_TRUE (near (still.getPixelAt (300, 181), bar));
    EXPECT_TRUE (near (still.getPixelAt (300, 236), bar));
    EXPECT_EQ (still.getPixelAt (300, 179), workspaceTheme::background);
    EXPECT_EQ (still.getPixelAt (300, 239), workspaceTheme::background);
    card.timerCallback();
    EXPECT_EQ (card.getIndicatorPhase(), 0.0f) << "reduced motion keeps the phase";

    card.setState (true, false, false, false, false, false, false);
    card.timerCallback();
    card.timerCallback();
    EXPECT_FLOAT_EQ (card.getIndicatorPhase(), 0.09f);
    EXPECT_FALSE (near (paintCard (card).getPixelAt (300, 181), bar)) << "the animated bars move";
}

TEST_F (ConnectionCard, DrawsTheWarningCardAboveItsButtons)
{
    card.setSize (600, 600);
    card.setState (false, false, false, false, false, false, false);
    ASSERT_TRUE (card.retryButton.isVisible());
    const auto image = paintCard (card);
    const juce::Colour warning (0xffe2b781u);

    // Top t = (600 - 244) / 2 = 178: the triangle from y 180 to 220, the rule at 351.
    EXPECT_EQ (image.getPixelAt (300, 178), workspaceTheme::background);
    EXPECT_TRUE (near (image.getPixelAt (300, 198), warning)) << "the mark inside the triangle";
    EXPECT_TRUE (near (image.getPixelAt (300, 218), workspaceTheme::background.overlaidWith (juce::Colour (0x1ae2b781u))));
    EXPECT_EQ (image.getPixelAt (300, 224), workspaceTheme::background);
    EXPECT_EQ (image.getPixelAt (300, 351), workspaceTheme::edge);
    EXPECT_EQ (image.getPixelAt (300, 350), workspaceTheme::background);

    // Without any button there is no rule.
    card.setState (false, true, false, false, false, false, false);
    const auto update = paintCard (card);
    const auto t = (600 - 166) / 2;
    EXPECT_EQ (update.getPixelAt (300, t + 173), workspaceTheme::background);
}

TEST_F (ConnectionCard, DrawsTheRetryPillWithHalfAlphaTextWhenDisabled)
{
    auto& retry = card.retryButton;
    retry.setBounds (0, 0, 216, 44);
    EXPECT_EQ (retry.getComponentID(), "workspace-retry");

    const auto strongestText = [&]
    {
        juce::Image image (juce::Image::ARGB, 216, 44, true);
        juce::Graphics g (image);
        card.recoveryLookAndFeel.drawButtonText (g, retry, false, false);
        int strongest = 0;
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 216; ++x)
                strongest = std::max (strongest, (int) image.getPixelAt (x, y).getAlpha());
        return strongest;
    };

    EXPECT_EQ (strongestText(), 255);
    retry.setEnabled (false);
    EXPECT_NEAR (strongestText(), 128, 2);

    juce::Image pill (juce::Image::ARGB, 216, 44, true);
    {
        juce::Graphics g (pill);
        card.recoveryLookAndFeel.drawButtonBackground (g, retry, {}, false, false);
    }
    EXPECT_EQ (pill.getPixelAt (108, 22), workspaceTheme::accent);
    EXPECT_EQ (pill.getPixelAt (1, 1).getAlpha(), 0) << "rounded ends";
}

TEST (ConnectionCardHost, ADeletedHostLeavesTheCardHiddenAndIdle)
{
    auto host = std::make_unique<juce::Component>();
    host->setBounds (0, 0, 400, 300);
    WorkspaceConnectionOverlay card (*host);
    card.area = host->getLocalBounds();
    card.shown = true;
    card.updateSurface();
    card.updateTimer();
    EXPECT_TRUE (card.isVisible());

    host.reset();
    EXPECT_FALSE (card.shown);
    EXPECT_FALSE (card.isVisible());
    card.shown = true;
    card.updateSurface();
    EXPECT_FALSE (card.isVisible()) << "nothing to follow";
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
