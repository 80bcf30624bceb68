#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own keys and when the standalone transport keys may act. Pure; message thread.
namespace teqo::editorKeys
{
enum class Action
{
    // Not the editor's: the key goes on to the host or the window.
    none,
    undo,
    redo,
    // Ctrl+Shift+J: after the user confirms, the program's own web views forget their cookies.
    clearCookies,
    // H: the older voice-library page reloads.
    reloadLibrary
};

// Ctrl-Z undoes and Shift-Ctrl-Z redoes unless Alt is down or a text editor has the focus (the
// key is then the text editor's); Ctrl+Shift+J asks to clear the cookies; a plain H reloads the
// library page. Ctrl is the command key here.
Action actionFor (const juce::KeyPress& key, bool textEditorHasFocus);

// What decides whether the standalone transport keys (space, R) may act.
struct ShortcutState
{
    bool clipViewVisible = false;
    // A copy of the page's clip presentation.
    juce::var presentation;
    bool drawerOpen = false;
    bool replacementStaged = false;
    bool paymentVisible = false;
};

// Only over a visible clip view, on the "discover", "personal" or "history" page, with no utility
// page, no drawer, no staged replacement and no payment page.
bool transportShortcutsAvailable (const ShortcutState& state);
} // namespace teqo::editorKeys
