#include "editor/WorkspaceTimelineTransition.h"

#include "editor/OverlayWindow.h"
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
        const auto justAttached = teqo::overlayWindow::attach (*this, peer->getNativeHandle(), nativeParent,
                                                               juce::ComponentPeer::windowIsTemporary
                                                                   | juce::ComponentPeer::windowIgnoresMouseClicks
                                                                   | juce::ComponentPeer::windowIgnoresKeyPresses);

        setBounds (peer->getComponent().getLocalArea (editor, area));
        setVisible (true);

        if (justAttached)
            toFront (false);

        return;
    }

    teqo::overlayWindow::returnTo (*this, *editor, nativeParent);
    setBounds (area);
    setVisible (editor->isVisible());
}

void WorkspaceTimelineTransition::dismiss()
{
    snapshot = {};
    setAlpha (1.0f);

    if (auto* editor = target.getComponent())
    {
        teqo::overlayWindow::returnTo (*this, *editor, nativeParent);
        return;
    }

    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();

    nativeParent = nullptr;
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
