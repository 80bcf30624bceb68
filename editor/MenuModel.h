#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace teqo
{
// A pop-up menu as data: what the editor shows and what tests read. Message thread.
struct MenuModel
{
    struct Item
    {
        int id = 0;
        juce::String text;
        bool enabled = true;
        bool ticked = false;
        bool separator = false;
        // A sub-menu under `text` when not empty (its id is unused).
        std::vector<Item> subMenu;

        bool operator== (const Item&) const = default;
    };

    std::vector<Item> items;

    static Item item (int id, const juce::String& text, bool enabled, bool ticked) { return { id, text, enabled, ticked, false, {} }; }
    static Item separatorItem() { return { 0, {}, true, false, true, {} }; }
    static Item subMenuItem (const juce::String& text, std::vector<Item> items) { return { 0, text, true, false, false, std::move (items) }; }

    // The framework's menu of these items, each (sub-menu included) with `lookAndFeel` when given.
    juce::PopupMenu build (juce::LookAndFeel* lookAndFeel = nullptr) const;
};

inline juce::PopupMenu MenuModel::build (juce::LookAndFeel* lookAndFeel) const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel);

    for (const auto& entry : items)
    {
        if (entry.separator)
            menu.addSeparator();
        else if (! entry.subMenu.empty())
            menu.addSubMenu (entry.text, MenuModel { entry.subMenu }.build (lookAndFeel), entry.enabled);
        else
            menu.addItem (entry.id, entry.text, entry.enabled, entry.ticked);
    }

    return menu;
}
} // namespace teqo
