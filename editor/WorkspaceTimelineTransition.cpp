#include "editor/WorkspaceTimelineTransition.h"

#include "editor/WorkspaceDrawerOverlay.h"
#include "theme/WorkspaceTheme.h"

WorkspaceTimelineTransition::WorkspaceTimelineTransition()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

WorkspaceTimelineTransition::~WorkspaceTimelineTransition()
{
    dismiss();

    if (auto* editor = target.getComponent())
        editor->removeComponentListener (this);

    snapshot = {};
    target = nullptr;
}

void WorkspaceTimelineTransition::attachToEditor (juce::Component& editor)
{
    if (auto* previous = target.getComponent())
        previous->removeComponentListener (this);

    target = &editor;
    editor.addComponentListener (this);
    setVisible (false);
    editor.addChildComponent (this);
}

bool WorkspaceTimelineTransition::capture (juce::Rectangle<int> wanted)
{
    dismiss();
    auto* editor = target.getComponent();

    if (editor == nullptr || wanted.isEmpty())
        return false;

    area = wanted;
    auto* peer = editor->getPeer();
    const auto scale = peer != nullptr ? (float) peer->getPlatformScaleFactor() : 1.0f;
    snapshot = editor->createComponentSnapshot (area.getIntersection (editor->getLocalBounds()), true, scale);

    if (! snapshot.isValid())
        return false;

    setAlpha (1.0f);
    updateSurface();

    if (auto* own = getPeer())
        own->performAnyPendingRepaintsNow();

    return true;
}

void WorkspaceTimelineTransition::updateSurface()
{
    auto* editor = target.getComponent();

    if (editor == nullptr || ! snapshot.isValid())
        return;

    auto* top = editor->getTopLevelComponent();
    auto* peer = editor->isShowing() && top != nullptr && top->isOnDesktop() ? top->getPeer() : nullptr;

    if (peer != nullptr)
    {
        auto* parentView = peer->getNativeHandle();
        auto justAttached = false;

        if (isOnDesktop() && nativeParent != parentView)
        {
            setVisible (false);
            removeFromDesktop();
        }

        if (! isOnDesktop())
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);

            addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                              | juce::ComponentPeer::windowIgnoresKeyPresses,
                          parentView);
            nativeParent = parentView;
            justAttached = true;
        }

        setBounds (peer->getComponent().getLocalArea (editor, area));
        setVisible (true);

        if (justAttached)
            toFront (false);

        return;
    }

    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();

    nativeParent = nullptr;

    if (getParentComponent() != editor)
        editor->addChildComponent (this);

    setBounds (area);
    setVisible (editor->isVisible());
}

void WorkspaceTimelineTransition::dismiss()
{
    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();

    snapshot = {};
    nativeParent = nullptr;
    setAlpha (1.0f);

    if (auto* editor = target.getComponent(); editor != nullptr && getParentComponent() != editor)
        editor->addChildComponent (this);
}

void WorkspaceTimelineTransition::paint (juce::Graphics& g)
{
    if (! snapshot.isValid() || g.getClipBounds().isEmpty())
        return;

    const auto sx = snapshot.getWidth() > 0 ? (float) getWidth() / (float) snapshot.getWidth() : 1.0f;
    const auto sy = snapshot.getHeight() > 0 ? (float) getHeight() / (float) snapshot.getHeight() : 1.0f;
    g.drawImageTransformed (snapshot, juce::AffineTransform::scale (sx, sy));
}

void WorkspaceTimelineTransition::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        dismiss();
    else
        updateSurface();
}

void WorkspaceTimelineTransition::componentVisibilityChanged (juce::Component& editor)
{
    if (editor.isShowing())
        updateSurface();
    else
        dismiss();
}

void WorkspaceTimelineTransition::componentParentHierarchyChanged (juce::Component&)
{
    updateSurface();
}

void WorkspaceTimelineTransition::componentBeingDeleted (juce::Component& editor)
{
    dismiss();
    editor.removeComponentListener (this);

    if (getParentComponent() == &editor)
        editor.removeChildComponent (this);

    target = nullptr;
}

//==============================================================================
void WorkspaceTourHighlight::paint (juce::Graphics& g)
{
    g.setColour (teqo::workspaceTheme::accent);
    g.drawRoundedRectangle (1.5f, 1.5f, (float) juce::jmax (0, getWidth() - 3), (float) juce::jmax (0, getHeight() - 3), 10.0f, 2.0f);
}

//==============================================================================
teqo::EditorOverlaySet teqo::workspaceOverlays()
{
    return { std::make_unique<WorkspaceTourHighlight>(), std::make_unique<WorkspaceTimelineTransition>(),
             std::make_unique<WorkspaceDrawerOverlay>() };
}
