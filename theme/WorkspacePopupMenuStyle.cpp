#include "theme/WorkspacePopupMenuStyle.h"

namespace teqo
{
juce::Rectangle<float> menuHighlightBounds (juce::Rectangle<int> area) noexcept
{
    return juce::Rectangle<int> (area.getX() + 3, area.getY() + 1, juce::jmax (0, area.getWidth() - 6),
                                 juce::jmax (0, area.getHeight() - 2))
        .toFloat();
}

namespace
{
// Deleted with the framework's other shared objects when the GUI shuts down, while the fonts it
// holds can still be released, rather than after the program's end as a static would be.
struct SharedPopupMenuStyle final : public juce::DeletedAtShutdown
{
    ~SharedPopupMenuStyle() override { clearSingletonInstance(); }

    WorkspacePopupMenuStyle style;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_INLINE (SharedPopupMenuStyle, false)
};
} // namespace

WorkspacePopupMenuStyle& workspacePopupMenuStyle()
{
    return SharedPopupMenuStyle::getInstance()->style;
}

WorkspacePopupMenuStyle::WorkspacePopupMenuStyle()
{
    setColour (juce::PopupMenu::backgroundColourId, workspaceTheme::surface.withAlpha (static_cast<juce::uint8> (0xfc)));
    setColour (juce::PopupMenu::textColourId, workspaceTheme::ink);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff463851));
    setColour (juce::PopupMenu::highlightedTextColourId, workspaceTheme::ink);
}

void WorkspacePopupMenuStyle::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto card = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, static_cast<float> (width) - 1.0f),
                                              juce::jmax (0.0f, static_cast<float> (height) - 1.0f));
    g.setColour (workspaceTheme::surface);
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (workspaceTheme::edge);
    g.drawRoundedRectangle (card, 12.0f, 1.0f);
}

void WorkspacePopupMenuStyle::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                 bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                 bool hasSubMenu, const juce::String& text,
                                                 const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                 const juce::Colour* textColour)
{
    // The base never draws its own rectangular highlight: the rounded one replaces it.
    auto highlightedText = findColour (juce::PopupMenu::highlightedTextColourId);
    if (isHighlighted && isActive && ! isSeparator)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (menuHighlightBounds (area), 7.0f);
        textColour = &highlightedText;
    }

    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, false, isTicked, hasSubMenu, text,
                                             shortcutKeyText, icon, textColour);
}

juce::Font WorkspacePopupMenuStyle::getPopupMenuFont()
{
    return workspaceTheme::cssFont (13.0f, 400);
}

void WorkspacePopupMenuStyle::preparePopupMenuWindow (juce::Component& window)
{
    window.setOpaque (false);
}

int WorkspacePopupMenuStyle::getPopupMenuBorderSize()
{
    return 7;
}
} // namespace teqo
