#pragma once

#include "editor/EditorOverlays.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A still image of part of the editor (the native strip) shown above the web view while the
// editor changes that part's layout; the editor fades it through its alpha and dismisses it.
// While it must be seen it is a temporary window attached to the editor's native window
// (clicks and keys go through); idle, it is a hidden child of the editor. A resize, hiding or
// deletion of the editor ends a capture at once. Message thread.
class WorkspaceTimelineTransition final : public teqo::EditorTimelineTransition,
                                          private juce::ComponentListener
{
public:
    WorkspaceTimelineTransition();
    ~WorkspaceTimelineTransition() override;

    // teqo::EditorTimelineTransition
    bool capture (juce::Rectangle<int> area) override;
    void dismiss() override;
    bool holdsSnapshot() const override { return snapshot.isValid(); }
    void setSnapshotAlpha (int alphaStep) override { setAlpha ((float) alphaStep / 255.0f); }
    void attachToEditor (juce::Component& editor) override;

    // Puts the snapshot where it must be seen, at the captured area.
    void updateSurface();

    void paint (juce::Graphics&) override;

    juce::Rectangle<int> getArea() const noexcept { return area; }
    void* getNativeParent() const noexcept { return nativeParent; }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component::SafePointer<juce::Component> target;
    juce::Rectangle<int> area;
    juce::Image snapshot;
    void* nativeParent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceTimelineTransition)
};

// The accent outline the editor lays over a native control while the page's tour points at it.
class WorkspaceTourHighlight final : public teqo::EditorTourHighlight
{
public:
    WorkspaceTourHighlight() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override;
};

namespace teqo
{
// The snapshot, the highlight and the drawer of one editor.
EditorOverlaySet workspaceOverlays();
} // namespace teqo
