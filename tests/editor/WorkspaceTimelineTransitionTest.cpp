#include "editor/WorkspaceTimelineTransition.h"
#include "tests/support/TestSupport.h"
#include "theme/WorkspaceTheme.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using Rect = juce::Rectangle<int>;

// An editor stand-in painted in one colour.
struct Painted final : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
};

TEST (TimelineTransition, WithoutAWindowShowsTheSnapshotAsAChildAtItsArea)
{
    Painted editor;
    editor.setBounds (0, 0, 400, 300);
    editor.setVisible (true);
    WorkspaceTimelineTransition transition;
    transition.attachToEditor (editor);
    EXPECT_EQ (transition.getParentComponent(), &editor);
    EXPECT_FALSE (transition.isVisible());

    EXPECT_FALSE (transition.capture ({ 0, 300, 400, 0 })) << "an empty area";
    EXPECT_FALSE (transition.holdsSnapshot());

    ASSERT_TRUE (transition.capture ({ 0, 200, 400, 100 }));
    EXPECT_TRUE (transition.holdsSnapshot());
    EXPECT_FALSE (transition.isOnDesktop());
    EXPECT_EQ (transition.getParentComponent(), &editor);
    EXPECT_EQ (transition.getBounds(), Rect (0, 200, 400, 100));
    EXPECT_TRUE (transition.isVisible());

    juce::Image image (juce::Image::ARGB, 400, 100, true);
    {
        juce::Graphics g (image);
        transition.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (200, 50), juce::Colours::orange);

    transition.setSnapshotAlpha (128);
    EXPECT_NEAR (transition.getAlpha(), 0.5f, 0.01f);
    editor.setSize (500, 300);
    EXPECT_FALSE (transition.holdsSnapshot()) << "a resize ends it";
    EXPECT_FALSE (transition.isVisible());
    EXPECT_EQ (transition.getAlpha(), 1.0f);
}

TEST (TimelineTransition, OnScreenFollowsTheWindowAndEndsWithTheEditor)
{
    TEQO_REQUIRE_DISPLAY();

    juce::Component window;
    window.setBounds (100, 100, 600, 500);
    auto editor = std::make_unique<Painted>();
    window.addAndMakeVisible (*editor);
    editor->setBounds (20, 30, 500, 400);
    window.addToDesktop (0);
    window.setVisible (true);

    WorkspaceTimelineTransition transition;
    transition.attachToEditor (*editor);
    ASSERT_TRUE (transition.capture ({ 0, 300, 500, 100 }));
    EXPECT_TRUE (transition.isOnDesktop());
    EXPECT_EQ (transition.getNativeParent(), window.getWindowHandle());
    EXPECT_EQ (transition.getBounds(), Rect (20, 330, 500, 100)) << "in the window's coordinates";

    editor->setTopLeftPosition (40, 30);
    EXPECT_TRUE (transition.holdsSnapshot()) << "a move keeps it";
    EXPECT_EQ (transition.getBounds(), Rect (40, 330, 500, 100));

    window.setTopLeftPosition (150, 120);
    EXPECT_EQ (transition.getBounds(), Rect (40, 330, 500, 100));

    editor->setSize (520, 400);
    EXPECT_FALSE (transition.holdsSnapshot());
    EXPECT_FALSE (transition.isOnDesktop());

    ASSERT_TRUE (transition.capture ({ 0, 300, 500, 100 }));
    editor.reset();
    EXPECT_FALSE (transition.holdsSnapshot());
    EXPECT_FALSE (transition.isOnDesktop());
    EXPECT_FALSE (transition.capture ({ 0, 0, 10, 10 })) << "no editor";
    window.removeFromDesktop();
}

TEST (TourHighlight, DrawsItsOutlineEvenWhenTiny)
{
    WorkspaceTourHighlight highlight;
    highlight.setSize (40, 30);
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (image);
        highlight.paint (g);
    }
    EXPECT_GT (image.getPixelAt (20, 1).getAlpha(), 0x80);
    EXPECT_EQ (image.getPixelAt (20, 15).getAlpha(), 0);

    highlight.setSize (2, 2);
    juce::Image tiny (juce::Image::ARGB, 2, 2, true);
    juce::Graphics g (tiny);
    highlight.paint (g);
}
} // namespace
} // namespace teqo
