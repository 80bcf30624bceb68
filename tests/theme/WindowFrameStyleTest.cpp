#include "tests/support/TestSupport.h"
#include "tests/theme/ThemeTestSupport.h"
#include "theme/WindowFrameStyle.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace theme = teqo::workspaceTheme;

namespace
{
TEST (WorkspacePopupMenuStyleTest, RoundedHighlightOnlyOnActiveItems)
{
    teqo::WorkspacePopupMenuStyle style;
    const auto area = juce::Rectangle<int> (0, 0, 120, 24);
    const auto highlight = juce::Colour (0xff463851);

    struct Case
    {
        bool separator, active, highlighted;
        bool expectHighlight;
    };
    for (const auto& c : { Case { false, true, true, true }, Case { false, false, true, false },
                           Case { true, true, true, false }, Case { false, true, false, false } })
    {
        const auto image = teqo::test::paintedImage (120, 24, [&] (juce::Graphics& g)
                                                     { style.drawPopupMenuItem (g, area, c.separator, c.active,
                                                                                c.highlighted, false, false, "",
                                                                                "", nullptr, nullptr); });
        EXPECT_EQ (image.getPixelAt (60, 12) == highlight, c.expectHighlight);
        // Never the base's rectangular highlight: the corners and the margin stay clear.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (1, 12).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (3, 1).getAlpha(), 0);
    }

    EXPECT_EQ (teqo::menuHighlightBounds (area), juce::Rectangle<float> (3.0f, 1.0f, 114.0f, 22.0f));
    EXPECT_EQ (teqo::menuHighlightBounds ({ 0, 0, 4, 1 }), juce::Rectangle<float> (3.0f, 1.0f, 0.0f, 0.0f));
}

TEST (WorkspacePopupMenuStyleTest, BackgroundAndMetrics)
{
    teqo::WorkspacePopupMenuStyle style;
    const auto image = teqo::test::paintedImage (100, 60, [&] (juce::Graphics& g)
                                                 { style.drawPopupMenuBackground (g, 100, 60); });
    EXPECT_EQ (image.getPixelAt (50, 30), theme::surface);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

    EXPECT_EQ (style.getPopupMenuBorderSize(), 7);
    EXPECT_EQ (style.getPopupMenuFont(), theme::cssFont (13.0f, 400));
    EXPECT_EQ (style.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xfc23232d));
    EXPECT_EQ (teqo::test::assertionsDuring ([&]
                                             { teqo::test::paintedImage (1, 1, [&] (juce::Graphics& g)
                                                                         { style.drawPopupMenuBackground (g, 1, 1); }); }),
               "");
}

//==============================================================================
TEST (WindowFrameStyleTest, TitleTextAreaDropsBelowTwentyFive)
{
    struct Case
    {
        int x, width;
        juce::Rectangle<int> expected;
    };
    for (const auto& c : { Case { 0, 200, { 12, 0, 176, 28 } }, Case { 30, 25, { 42, 0, 1, 28 } },
                           Case { 30, 24, { 42, 0, 0, 28 } }, Case { 0, 0, { 12, 0, 0, 28 } } })
        EXPECT_EQ (teqo::titleTextArea (c.x, c.width, 28), c.expected) << c.width;

    EXPECT_EQ (teqo::frameButtonInner (3, 30), juce::Rectangle<float> (2.0f, 2.0f, 0.0f, 26.0f));
}

TEST (WindowFrameStyleTest, ButtonsAreNamedAfterTheirType)
{
    teqo::WindowFrameStyle style;
    for (const auto& [type, name] : std::initializer_list<std::pair<int, const char*>> {
             { juce::DocumentWindow::closeButton, "Close window" },
             { juce::DocumentWindow::minimiseButton, "Minimize window" },
             { juce::DocumentWindow::maximiseButton, "Maximize window" },
             { 99, "Maximize window" } })
    {
        const std::unique_ptr<juce::Button> button (style.createDocumentWindowButton (type));
        EXPECT_EQ (button->getName(), name);
        EXPECT_EQ (button->getButtonText(), name);
    }
}

juce::Image paintedButton (juce::Button& button, juce::Button::ButtonState state)
{
    button.setBounds (0, 0, 30, 24);
    button.setState (state);
    return teqo::test::paintedImage (30, 24, [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
}

TEST (WindowFrameStyleTest, CloseButtonTurnsRedUnderTheMouse)
{
    teqo::WindowFrameStyle style;
    const std::unique_ptr<juce::Button> close (style.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    const std::unique_ptr<juce::Button> minimise (style.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));

    EXPECT_EQ (paintedButton (*close, juce::Button::buttonOver).getPixelAt (4, 4), theme::record);
    EXPECT_EQ (paintedButton (*close, juce::Button::buttonNormal).getPixelAt (4, 4).getAlpha(), 0);
    EXPECT_EQ (paintedButton (*minimise, juce::Button::buttonDown).getPixelAt (4, 4), theme::surface);

    // A disabled button draws its glyph faintly and no background.
    minimise->setEnabled (false);
    const auto faint = paintedButton (*minimise, juce::Button::buttonNormal);
    EXPECT_EQ (faint.getPixelAt (4, 4).getAlpha(), 0);
    EXPECT_GT (faint.getPixelAt (15, 15).getAlpha(), 0);
    EXPECT_LE (faint.getPixelAt (15, 15).getAlpha(), 0x66);
}

TEST (WindowFrameStyleTest, BarsAreDarkWithAFaintBottomLine)
{
    teqo::WindowFrameStyle style;
    juce::MenuBarComponent bar;
    const auto image = teqo::test::paintedImage (50, 20, [&] (juce::Graphics& g)
                                                 { style.drawMenuBarBackground (g, 50, 20, false, bar); });
    EXPECT_EQ (image.getPixelAt (25, 5), theme::background);
    // The line is the edge colour at 60 % (alpha 0x99) over the background.
    EXPECT_TRUE (teqo::test::closeTo (image.getPixelAt (25, 19), theme::background.overlaidWith (theme::edge.withAlpha (0.6f))));
    EXPECT_EQ (style.getMenuBarFont (bar, 0, "File"), theme::cssFont (13.0f, 400));
}

//==============================================================================
class ConstrainedEditor final : public juce::AudioProcessorEditor
{
public:
    explicit ConstrainedEditor (juce::AudioProcessor& owner) : juce::AudioProcessorEditor (owner)
    {
        setResizeLimits (400, 300, 800, 600);
        setSize (500, 400);
    }
};

class SilentProcessor final : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "silent"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

TEST (WindowConstrainerTest, WrapsTheEditorsLimitsAroundTheWindowBorder)
{
    juce::DocumentWindow window ("TEQO", theme::background, juce::DocumentWindow::allButtons, false);
    window.setUsingNativeTitleBar (false);
    window.setResizable (true, false);
    teqo::WindowConstrainer constrainer (window);

    EXPECT_EQ (constrainer.getWrappedConstrainer(), nullptr);
    const auto border = constrainer.getAdditionalBorder();
    EXPECT_EQ (border, window.getContentComponentBorder());
    EXPECT_GT (border.getTop(), 0);

    window.setContentOwned (new juce::Component(), false);
    EXPECT_EQ (constrainer.getWrappedConstrainer(), nullptr);

    SilentProcessor processor;
    auto* editor = new ConstrainedEditor (processor);
    window.setContentOwned (editor, true);
    ASSERT_EQ (constrainer.getWrappedConstrainer(), editor->getConstrainer());

    // Off the desktop there is no native frame: only the window's own border is added.
    auto bounds = juce::Rectangle<int> (0, 0, 100, 100);
    constrainer.checkBounds (bounds, window.getBounds(), {}, false, false, true, true);
    EXPECT_EQ (bounds.getWidth(), 400 + border.getLeftAndRight());
    EXPECT_EQ (bounds.getHeight(), 300 + border.getTopAndBottom());
    window.clearContentComponent();
}
} // namespace
