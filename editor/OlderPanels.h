#pragma once

#include "editor/EditorPreferences.h"
#include "editor/MenuModel.h"
#include "editor/NativeButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace teqo
{
// The account menu: "Scale Window" with the sizes (the current one ticked) and a separator,
// unless `withSizes` is false (an ARA-bound processor), then "Log Out" (id 100).
inline constexpr int logOutMenuId = 100;
MenuModel accountMenu (const std::vector<editorPreferences::SizeOption>& sizes, int currentSizeId, bool withSizes);

// The account menu's look: a dark rounded panel with a shadow, 28-pixel items, a violet
// highlight, a drawn tick and sub-menu arrow. Message thread.
class AccountMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AccountMenuLookAndFeel();

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    void preparePopupMenuWindow (juce::Component& window) override;

    void drawMenuItem (juce::Graphics&, juce::Rectangle<int> area, bool highlighted, bool ticked, bool hasSubMenu,
                       const juce::String& text, const juce::String& shortcut, const juce::Colour* ownColour);
    static int getShortcutKeyWidth (const juce::String& shortcut);
};

// The older native panels: built and kept in step, shown only before the workspace page exists.
// Message thread.
struct TopPanel : juce::Component
{
    TopPanel();
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ImageButton muteButton;
    juce::HyperlinkButton creditsLink;
    juce::Label titleLabel;
    juce::DrawableButton menuButton { "dropdown", juce::DrawableButton::ImageFitted };
    AccountMenuLookAndFeel menuLook;
};

struct SliderGroup : juce::Component
{
    SliderGroup();
    void resized() override;

    juce::Label transposeLabel, timingLabel;
    juce::Slider transposeSlider, timingSlider;
};

struct MiddleGroup : juce::Component
{
    MiddleGroup();
    void resized() override;

    juce::Label statusLabel;
    AnimatedButton processButton { "Process", AnimatedButton::primary };
    AnimatedButton voiceLibraryButton { "Show Voice Library", AnimatedButton::secondary };
};

struct BottomPanel : juce::Component
{
    BottomPanel();
    void paint (juce::Graphics&) override;
    void resized() override;

    SliderGroup sliders;
    MiddleGroup middle;
    // The record group's cell while the group lives here (empty once it moved to the strip).
    juce::Component* recordGroup = nullptr;
};

struct MainPanel : juce::Component
{
    MainPanel();
    void resized() override;

    juce::TextEditor text;
};
} // namespace teqo
