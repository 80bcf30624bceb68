#pragma once

#include "editor/StandaloneAudioSettingsHook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The native layers above the workspace page, as the editor shell uses them: the slide-in drawer,
// the snapshot that softens the native strip's disappearance and the tour highlight. Tests give
// the editor recording forms of them.
namespace teqo
{
// The slide-in drawer over the editor.
class EditorDrawer : public juce::Component
{
public:
    // Hooks the editor installs; an empty hook is skipped.
    std::function<juce::var()> getState;
    std::function<void (const juce::var&)> onCommand;
    std::function<void()> onClosed;
    std::function<void (const juce::String&)> onShowPlans;
    std::function<void (const juce::String&)> onShowUtility;
    std::function<std::unique_ptr<DrawerAudioSettings>()> createAudioSettings;
    // Milliseconds of a monotonic clock (slides, gains, clicks), and the system's reduced-motion
    // setting.
    std::function<double()> clock;
    std::function<bool()> systemReducedMotion;

    // {"open", "page", "scroll", "utility", "plans"}, which the next editor restores.
    virtual juce::var presentation() const = 0;
    virtual void restorePresentation (const juce::var& presentation) = 0;

    // Opens or closes, sliding unless `immediate`.
    virtual void setOpen (bool open, bool immediate) = 0;
    virtual bool isOpen() const = 0;

    // Opens on the audio settings page (nothing outside the standalone program).
    virtual void showAudioSettings() = 0;

    // Covers the editor again after its size changed.
    virtual void updateBounds() = 0;

    // The editor whose window hosts the drawer.
    virtual void attachToEditor (juce::Component& editor) = 0;
};

// The snapshot of the native strip kept on screen while it disappears.
class EditorTimelineTransition : public juce::Component
{
public:
    // Takes a snapshot of the editor's area and shows it above the page; false when none was taken.
    virtual bool capture (juce::Rectangle<int> area) = 0;

    // Hides and releases the snapshot and restores full opacity.
    virtual void dismiss() = 0;

    // A snapshot is held and shown.
    virtual bool holdsSnapshot() const = 0;

    // The snapshot's opacity, 0 to 255.
    virtual void setSnapshotAlpha (int alphaStep) = 0;

    virtual void attachToEditor (juce::Component& editor) = 0;
};

// The frame the guided tour draws around the native strip.
class EditorTourHighlight : public juce::Component
{
};

// The three overlays of one editor (the connection card is the editor's own); the programs'
// are made by workspaceOverlays (WorkspaceTimelineTransition.h).
struct EditorOverlaySet
{
    std::unique_ptr<EditorTourHighlight> highlight;
    std::unique_ptr<EditorTimelineTransition> transition;
    std::unique_ptr<EditorDrawer> drawer;
};
} // namespace teqo
