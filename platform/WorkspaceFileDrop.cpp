#include "platform/WorkspaceAppearance.h"
#include "platform/WorkspaceFileDrop.h"

namespace teqo
{
namespace
{
// The temporary folder of one promised file: it goes when the last of the promise's two
// completions (delivery and time-out) has let go of it, or as soon as one of them acts.
struct PromisedReference
{
    explicit PromisedReference (juce::File folderToUse) : folder (std::move (folderToUse)) {}
    ~PromisedReference() { folder.deleteRecursively(); }

    juce::File folder;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (PromisedReference)
};
} // namespace

//==============================================================================
ReferenceDropView::ReferenceDropView (CanAccept canAccept, OnFiles onFiles, OnHover onHover, juce::Component* nativeComponentToUse)
    : enabled (std::move (canAccept)),
      dropped (std::move (onFiles)),
      hovered (std::move (onHover)),
      nativeComponent (nativeComponentToUse),
      nativeMode (nativeComponentToUse != nullptr),
      schedule ([] (int milliseconds, std::function<void()> callback) { juce::Timer::callAfterDelay (milliseconds, std::move (callback)); }),
      temporaryRoot (juce::File::getSpecialLocation (juce::File::tempDirectory))
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
}

void ReferenceDropView::setPromiseEnvironment (Schedule scheduleAfter, juce::File root)
{
    schedule = std::move (scheduleAfter);
    temporaryRoot = std::move (root);
}

void ReferenceDropView::clearCallbacks()
{
    enabled = nullptr;
    dropped = nullptr;
    hovered = nullptr;
    nativeComponent = nullptr;
    mouseTarget = nullptr;
}

bool ReferenceDropView::containsDropPoint (juce::Point<int> position) const
{
    const auto point = position.toFloat();
    const auto bounds = getLocalBounds().toFloat();

    if (cornerRadius <= 0.0)
        return bounds.contains (point);

    juce::Path area;
    area.addRoundedRectangle (bounds, (float) cornerRadius);
    return area.contains (point);
}

bool ReferenceDropView::hitTest (int x, int y)
{
    // Over a native component the framework hands presses and dragged files to the component
    // itself, which passes its drags on to this view. A view that took the presses and passed
    // them on by hand left the framework's focus and pointer tracking on itself, and the window
    // then took the keyboard back from the dialogs the page opens.
    if (nativeMode)
        return false;

    return ! forwardingMouse && acceptsNow() && containsDropPoint ({ x, y });
}

bool ReferenceDropView::offersAcceptedFile (const DropOffer& offer)
{
    if (offer.files.isEmpty() && offer.promises.empty())
        return false;

    if (! nativeMode)
        return true;

    auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (nativeComponent.getComponent());
    return target != nullptr && target->isInterestedInFileDrag (offer.files);
}

bool ReferenceDropView::dropOperationAllowed (const DropOffer& offer, juce::Point<int> position)
{
    if (! acceptsNow())
        return false;

    if (nativeMode && ! containsDropPoint (position))
        return false;

    return offersAcceptedFile (offer);
}

void ReferenceDropView::updateHover (const juce::StringArray& files, int x, int y)
{
    const auto allowed = dropOperationAllowed ({ files, {} }, { x, y });

    if (hovered != nullptr)
        hovered (allowed);
}

bool ReferenceDropView::isInterestedInFileDrag (const juce::StringArray& files)
{
    return acceptsNow() && offersAcceptedFile ({ files, {} });
}

void ReferenceDropView::fileDragEnter (const juce::StringArray&, int, int)
{
    // The framework follows every enter with a move, which reports the hover.
}

void ReferenceDropView::fileDragMove (const juce::StringArray& files, int x, int y)
{
    updateHover (files, x, y);
}

void ReferenceDropView::fileDragExit (const juce::StringArray&)
{
    if (hovered != nullptr)
        hovered (false);
}

void ReferenceDropView::filesDropped (const juce::StringArray& files, int x, int y)
{
    performDrop ({ files, {} }, { x, y });
}

bool ReferenceDropView::performDrop (const DropOffer& offer, juce::Point<int> position)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! dropOperationAllowed (offer, position))
        return false;

    if (hovered != nullptr)
        hovered (false);

    ++selectionSerial;

    if (! offer.files.isEmpty())
    {
        deliver (offer.files, {});
        return true;
    }

    if (offer.promises.size() != 1 || offer.promises.front()->numberOfFileTypes() > 1)
    {
        deliver ({}, oneClipAtATime);
        return true;
    }

    receivePromise (*offer.promises.front());
    return true;
}

void ReferenceDropView::receivePromise (FilePromiseReceiver& receiver)
{
    const auto serial = selectionSerial;
    const auto folder = temporaryRoot.getChildFile ("TeqoReferenceDrop-" + juce::Uuid().toString());

    if (! folder.createDirectory())
    {
        deliver ({}, folderFailed);
        return;
    }

    auto reference = std::make_shared<PromisedReference> (folder);
    const juce::Component::SafePointer<ReferenceDropView> self (this);
    const auto listsSeveralNames = receiver.numberOfFileNames() >= 2;

    // Only the first of the two completions acts; a newer drop, a click, hiding or
    // detaching since the drop makes it silent, but the folder is always cleaned up.
    const auto finish = [reference, self, serial] (const juce::StringArray& paths, const juce::String& message)
    {
        if (reference->finished)
            return;

        reference->finished = true;

        if (self != nullptr && self->selectionSerial == serial)
            self->deliver (paths, message);

        reference->folder.deleteRecursively();
    };

    receiver.receivePromisedFile (folder, [finish, listsSeveralNames] (const juce::File& file)
    {
        if (file == juce::File())
            finish ({}, deliveryFailed);
        else
            finish ({ file.getFullPathName() }, listsSeveralNames ? oneClipAtATime : "");
    });

    schedule (promiseTimeoutMilliseconds, [finish] { finish ({}, deliveryTimedOut); });
}

void ReferenceDropView::deliver (const juce::StringArray& paths, const juce::String& message)
{
    if (! acceptsNow() || dropped == nullptr)
        return;

    dropped (paths, message);
}

void ReferenceDropView::hideView()
{
    if (isVisible())
    {
        ++selectionSerial;

        if (hovered != nullptr)
            hovered (false);
    }

    setVisible (false);
}

//==============================================================================
juce::Component* ReferenceDropView::componentBeneath (juce::Point<int> position)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return nullptr;

    // The view answers no hit test meanwhile, so the parent finds what lies under it.
    const juce::ScopedValueSetter<bool> forwarding (forwardingMouse, true);
    auto* beneath = parent->getComponentAt (position + getPosition());
    return beneath != this ? beneath : nullptr;
}

void ReferenceDropView::forward (const juce::MouseEvent& event, juce::Component* target,
                                 void (juce::Component::*handler) (const juce::MouseEvent&))
{
    if (target != nullptr)
        (target->*handler) (event.getEventRelativeTo (target));
}

void ReferenceDropView::mouseDown (const juce::MouseEvent& event)
{
    ++selectionSerial;
    mouseTarget = componentBeneath (event.getPosition());

    forward (event, mouseTarget, &juce::Component::mouseDown);
}

void ReferenceDropView::mouseDrag (const juce::MouseEvent& event)
{
    forward (event, mouseTarget, &juce::Component::mouseDrag);
}

void ReferenceDropView::mouseUp (const juce::MouseEvent& event)
{
    auto* target = mouseTarget != nullptr ? mouseTarget.getComponent() : componentBeneath (event.getPosition());
    mouseTarget = nullptr;
    forward (event, target, &juce::Component::mouseUp);
}

void ReferenceDropView::mouseMove (const juce::MouseEvent& event)
{
    forward (event, componentBeneath (event.getPosition()), &juce::Component::mouseMove);
}

void ReferenceDropView::mouseEnter (const juce::MouseEvent& event)
{
    mouseMove (event);
}

void ReferenceDropView::mouseExit (const juce::MouseEvent& event)
{
    mouseMove (event);
}

void ReferenceDropView::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (auto* target = componentBeneath (event.getPosition()))
        target->mouseWheelMove (event.getEventRelativeTo (target), wheel);
}

//==============================================================================
namespace
{
// Directly over the container's child that holds the component: what lies over that branch (a
// drawer, a prompt) stays over the drop view too. Reordering repaints the whole container and
// moves the pointer's target, so it happens only when the order is wrong.
void placeOverBranch (ReferenceDropView& view, juce::Component& container, juce::Component& component)
{
    auto* branch = &component;

    while (branch != nullptr && branch->getParentComponent() != &container)
        branch = branch->getParentComponent();

    const auto& children = container.getChildren();
    const auto branchIndex = children.indexOf (branch);

    if (branchIndex < 0 || children.indexOf (&view) == branchIndex + 1)
        return;

    if (branchIndex + 1 < children.size() && children[branchIndex + 1] != &view)
        view.toBehind (children[branchIndex + 1]);
    else
        view.toFront (false);
}
} // namespace

WorkspaceFileDrop::~WorkspaceFileDrop()
{
    detach();
}

bool WorkspaceFileDrop::attach (juce::Component& component, ReferenceDropView::CanAccept canAccept,
                                ReferenceDropView::OnFiles onFiles, ReferenceDropView::OnHover onHover)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* peer = component.getPeer();
    auto* topLevel = peer != nullptr ? &peer->getComponent() : nullptr;

    if (view != nullptr && topLevel != nullptr && view->getParentComponent() == topLevel
        && view->getNativeComponent() == &component)
        return true;

    detach();

    if (topLevel == nullptr)
        return false;

    view = std::make_unique<ReferenceDropView> (std::move (canAccept), std::move (onFiles), std::move (onHover), &component);
    view->setVisible (false);
    topLevel->addChildComponent (*view);
    view->toFront (false);
    return true;
}

bool WorkspaceFileDrop::attachToBrowser (juce::Component& browser, ReferenceDropView::CanAccept canAccept,
                                         ReferenceDropView::OnFiles onFiles, ReferenceDropView::OnHover onHover)
{
    JUCE_ASSERT_MESSAGE_THREAD

    detach();

    if (findBrowserPageWindow (browser) == nullptr)
        return false;

    view = std::make_unique<ReferenceDropView> (std::move (canAccept), std::move (onFiles), std::move (onHover), nullptr);
    view->setVisible (false);
    browser.addChildComponent (*view);
    view->toFront (false);
    browserComponent = &browser;
    update (browser.getLocalBounds(), 0.0);
    return true;
}

void WorkspaceFileDrop::update (juce::Rectangle<int> bounds, double cornerRadius)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (view == nullptr)
        return;

    view->setCornerRadius (cornerRadius);
    juce::Component* container = nullptr;
    auto area = bounds;

    if (view->isNativeComponentMode())
    {
        auto* component = view->getNativeComponent();
        auto* peer = component != nullptr ? component->getPeer() : nullptr;

        // The component went away or moved to another window: this view no longer fits it.
        if (peer == nullptr || view->getParentComponent() != &peer->getComponent())
        {
            detach();
            return;
        }

        container = &peer->getComponent();
        area = container->getLocalArea (component, bounds);
    }
    else
    {
        container = browserComponent.getComponent();
    }

    if (! view->acceptsNow() || bounds.getWidth() <= 0 || bounds.getHeight() <= 0 || container == nullptr)
    {
        view->hideView();
        return;
    }

    area = area.getIntersection (container->getLocalBounds());
    view->setBounds (area);
    view->setVisible (! area.isEmpty());

    if (view->getParentComponent() != container)
        container->addChildComponent (*view);

    if (view->isNativeComponentMode())
        placeOverBranch (*view, *container, *view->getNativeComponent());
    else if (container->getChildren().getLast() != view.get())
        view->toFront (false);
}

void WorkspaceFileDrop::detach()
{
    if (view == nullptr)
        return;

    view->silencePendingPromise();
    view->clearCallbacks();

    if (auto* parent = view->getParentComponent())
        parent->removeChildComponent (view.get());

    view.reset();
    browserComponent = nullptr;
}
} // namespace teqo
