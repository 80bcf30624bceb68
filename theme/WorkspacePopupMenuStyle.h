#pragma once

#include "theme/WorkspaceLookAndFeel.h"

namespace teqo
{
// The rounded highlight of a popup menu item drawn in `area`.
juce::Rectangle<float> menuHighlightBounds (juce::Rectangle<int> area) noexcept;

// Popup menus as dark rounded panels with a rounded highlight; the base of the window frame
// style and of the drawer's style. Message thread.
class WorkspacePopupMenuStyle : public workspaceTheme::LookAndFeel
{
public:
    WorkspacePopupMenuStyle();
    ~WorkspacePopupMenuStyle() override = default;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    juce::Font getPopupMenuFont() override;

    // Lets the rounded corners show what lies beneath the menu.
    void preparePopupMenuWindow (juce::Component& window) override;

    int getPopupMenuBorderSize() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspacePopupMenuStyle)
};

// The one shared popup-menu style of menus that have no window of their own to take it from (the
// File menu, the export menu), made on first use. Message thread.
WorkspacePopupMenuStyle& workspacePopupMenuStyle();
} // namespace teqo
