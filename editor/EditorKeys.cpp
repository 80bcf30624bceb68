#include "editor/EditorKeys.h"

namespace teqo::editorKeys
{
namespace
{
// Letter keys arrive as either case depending on the modifiers held.
bool isLetter (const juce::KeyPress& key, juce::juce_wchar upperCase)
{
    return juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == upperCase;
}
} // namespace

Action actionFor (const juce::KeyPress& key, bool textEditorHasFocus)
{
    const auto modifiers = key.getModifiers();
    const auto command = modifiers.isCommandDown();
    const auto shift = modifiers.isShiftDown();
    const auto alt = modifiers.isAltDown();
    const auto ctrl = modifiers.isCtrlDown();

    if (isLetter (key, 'Z') && command && ! alt && ! textEditorHasFocus)
        return shift ? Action::redo : Action::undo;

    // A stray key must not touch anything: clearing asks for Ctrl and Shift together.
    if (isLetter (key, 'J') && command && shift && ! alt)
        return Action::clearCookies;

    if (isLetter (key, 'H') && ! shift && ! ctrl && ! alt && ! command)
        return Action::reloadLibrary;

    return Action::none;
}

bool transportShortcutsAvailable (const ShortcutState& state)
{
    const auto viewValue = state.presentation["view"];
    const auto view = viewValue.isVoid() ? juce::String ("home") : viewValue.toString();

    return state.clipViewVisible
        && (view == "discover" || view == "personal" || view == "history")
        && state.presentation["utility"].toString().isEmpty()
        && ! (bool) state.presentation["drawerOpen"] && ! state.drawerOpen
        && ! state.replacementStaged
        && ! state.paymentVisible;
}
} // namespace teqo::editorKeys
