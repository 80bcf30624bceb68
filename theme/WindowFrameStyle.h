#pragma once

#include "theme/WorkspacePopupMenuStyle.h"

namespace teqo
{
// Where the title bar draws the window's name; zero wide when the title space is under 25.
juce::Rectangle<int> titleTextArea (int titleSpaceX, int titleSpaceWidth, int height) noexcept;

// The rounded background of a title-bar button of that size.
juce::Rectangle<float> frameButtonInner (int width, int height) noexcept;

// The look of the standalone program's main window: menu bar, title bar and title-bar
// buttons in the workspace theme. Message thread.
class WindowFrameStyle : public WorkspacePopupMenuStyle
{
public:
    WindowFrameStyle();
    ~WindowFrameStyle() override = default;

    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;

    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

    // A new title-bar button of the framework's type code (1 minimise, 2 maximise, 4 close),
    // owned by the caller.
    juce::Button* createDocumentWindowButton (int buttonType) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowFrameStyle)
};

// Keeps a resizable window within the size limits of the audio processor editor it shows,
// allowing for the window's frame and its own title bar and borders. Message thread.
class WindowConstrainer : public juce::BorderedComponentBoundsConstrainer
{
public:
    explicit WindowConstrainer (juce::ResizableWindow& window);
    ~WindowConstrainer() override = default;

    // The content editor's own constrainer, or none when the content is no editor.
    juce::ComponentBoundsConstrainer* getWrappedConstrainer() const override;

    // The native frame (zero when the platform does not report it) plus the window's border
    // around its content.
    juce::BorderSize<int> getAdditionalBorder() const override;

private:
    juce::ResizableWindow& window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowConstrainer)
};
} // namespace teqo
