#include "editor/EditorKeys.h"

#include <gtest/gtest.h>

namespace
{
namespace keys = teqo::editorKeys;
using KeyAction = keys::Action;
using Mods = juce::ModifierKeys;

TEST (EditorKeys, EachKeyHasItsActionOrGoesOn)
{
    struct Case
    {
        const char* name;
        int keyCode;
        int modifiers;
        bool textEditorFocused;
        KeyAction expected;
    };

    const Case cases[] {
        { "Ctrl-Z undoes", 'z', Mods::ctrlModifier, false, KeyAction::undo },
        { "Ctrl-Z as a capital", 'Z', Mods::ctrlModifier, false, KeyAction::undo },
        { "Shift-Ctrl-Z redoes", 'Z', Mods::ctrlModifier | Mods::shiftModifier, false, KeyAction::redo },
        { "Alt-Ctrl-Z goes on", 'z', Mods::ctrlModifier | Mods::altModifier, false, KeyAction::none },
        { "Ctrl-Z in a text editor goes on", 'z', Mods::ctrlModifier, true, KeyAction::none },
        { "a plain Z goes on", 'z', 0, false, KeyAction::none },
        { "Ctrl+Shift+J asks to clear", 'J', Mods::ctrlModifier | Mods::shiftModifier, false, KeyAction::clearCookies },
        { "Ctrl+Shift+J in lower case", 'j', Mods::ctrlModifier | Mods::shiftModifier, false, KeyAction::clearCookies },
        { "a plain J goes on", 'J', 0, false, KeyAction::none },
        { "Ctrl+J goes on", 'J', Mods::ctrlModifier, false, KeyAction::none },
        { "Ctrl+Alt+Shift+J goes on", 'J', Mods::ctrlModifier | Mods::shiftModifier | Mods::altModifier, false, KeyAction::none },
        { "a plain H reloads the library page", 'H', 0, false, KeyAction::reloadLibrary },
        { "Shift-H goes on", 'H', Mods::shiftModifier, false, KeyAction::none },
        { "space goes on to the host", ' ', 0, false, KeyAction::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (keys::actionFor (juce::KeyPress (c.keyCode, Mods (c.modifiers), 0), c.textEditorFocused), c.expected) << c.name;
}

TEST (EditorKeys, TransportShortcutsActOnlyOnTheClipPagesWithNothingInFront)
{
    struct Case
    {
        const char* name;
        const char* presentation;
        std::function<void (keys::ShortcutState&)> change;
        bool available;
    };

    const auto nothing = [] (keys::ShortcutState&) {};

    const Case cases[] {
        { "discover", R"({"view": "discover"})", nothing, true },
        { "personal", R"({"view": "personal"})", nothing, true },
        { "history", R"({"view": "history"})", nothing, true },
        { "home", R"({"view": "home"})", nothing, false },
        { "no view reads as home", R"({})", nothing, false },
        { "a utility page", R"({"view": "discover", "utility": "account"})", nothing, false },
        { "the page's drawer", R"({"view": "discover", "drawerOpen": true})", nothing, false },
        { "the native drawer", R"({"view": "discover"})", [] (keys::ShortcutState& s) { s.drawerOpen = true; }, false },
        { "a staged replacement", R"({"view": "discover"})", [] (keys::ShortcutState& s) { s.replacementStaged = true; }, false },
        { "the payment page", R"({"view": "discover"})", [] (keys::ShortcutState& s) { s.paymentVisible = true; }, false },
        { "no clip view", R"({"view": "discover"})", [] (keys::ShortcutState& s) { s.clipViewVisible = false; }, false },
    };

    for (const auto& c : cases)
    {
        keys::ShortcutState state;
        state.clipViewVisible = true;
        state.presentation = juce::JSON::parse (c.presentation);
        c.change (state);
        EXPECT_EQ (keys::transportShortcutsAvailable (state), c.available) << c.name;
    }
}
} // namespace
