#include "processor/PluginProcessor.h"
#include "standalone/StandaloneWindow.h"
#include "tests/support/TestSupport.h"
#include "theme/WorkspaceTheme.h"

#include <gtest/gtest.h>

namespace
{
struct StandaloneWindowFixture : testing::Test
{
    void SetUp() override
    {
        if (! teqo::test::hasDisplay())
            GTEST_SKIP() << "No X display; run the tests under Xvfb.";
    }

    AudioPluginAudioProcessor processor;
    juce::PropertySet settings;
};

TEST_F (StandaloneWindowFixture, ShowsTheProcessorInTheWorkspaceFrame)
{
    teqo::StandaloneWindow window (processor, &settings);

    EXPECT_EQ (window.getName(), "getTEQO");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getBackgroundColour(), teqo::workspaceTheme::background);
    EXPECT_NE (dynamic_cast<teqo::StandaloneWindow::FrameStyle*> (&window.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<teqo::StandaloneWindow::WindowConstrainer*> (window.getConstrainer()), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent()), nullptr)
        << "the processor's editor, or the generic one when it offers none";
}

TEST_F (StandaloneWindowFixture, ReopensWhereItWasLeft)
{
    juce::Point<int> leftAt;
    {
        teqo::StandaloneWindow window (processor, &settings);
        window.setTopLeftPosition (window.getX() + 37, window.getY() + 21);
        leftAt = window.getPosition();
    }

    EXPECT_EQ (settings.getIntValue ("windowX"), leftAt.x);
    EXPECT_EQ (settings.getIntValue ("windowY"), leftAt.y);

    teqo::StandaloneWindow reopened (processor, &settings);
    EXPECT_EQ (reopened.getPosition(), leftAt);
}

TEST_F (StandaloneWindowFixture, AnXPositionAloneLeavesTheWindowCentred)
{
    juce::Point<int> centred;
    {
        teqo::StandaloneWindow window (processor, nullptr);
        centred = window.getPosition();
    }

    settings.setValue ("windowX", 3);
    teqo::StandaloneWindow window (processor, &settings);
    EXPECT_EQ (window.getPosition(), centred);
}
} // namespace
