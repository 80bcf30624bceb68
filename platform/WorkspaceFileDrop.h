#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace teqo
{
// One item that a drag promises to deliver as a file later (a host handing over a region
// it renders on demand). X11 drags carry only finished files, so nothing on this platform
// makes one yet; the drop rules for promises stay in one place for a platform that does.
class FilePromiseReceiver
{
public:
    virtual ~FilePromiseReceiver() = default;

    // The file types the item announces.
    virtual int numberOfFileTypes() const = 0;

    // The file names the item lists.
    virtual int numberOfFileNames() const = 0;

    // Writes the promised file into the folder; the completion gets the file, or an empty
    // file on error, on the message thread.
    virtual void receivePromisedFile (const juce::File& folder, std::function<void (const juce::File& file)> completion) = 0;
};

// What a drag offers: finished files and promised ones.
struct DropOffer
{
    juce::StringArray files;
    std::vector<std::shared_ptr<FilePromiseReceiver>> promises;
};

// The transparent view over a drop target: accepts dropped files (or one promised file),
// reports them with a user message where something went wrong, tells whether a usable drag
// hovers, and passes every click through to what lies beneath. Message thread.
class ReferenceDropView final : public juce::Component,
                                public juce::FileDragAndDropTarget
{
public:
    using CanAccept = std::function<bool()>;
    using OnFiles = std::function<void (const juce::StringArray& paths, const juce::String& message)>;
    using OnHover = std::function<void (bool hovered)>;
    using Schedule = std::function<void (int milliseconds, std::function<void()> callback)>;

    ReferenceDropView (CanAccept canAccept, OnFiles onFiles, OnHover onHover, juce::Component* nativeComponent);

    // How promised files are waited for: the timer and the folder of the temporary folders.
    void setPromiseEnvironment (Schedule scheduleAfter, juce::File temporaryRoot);

    // Accepts a drop of the offer at a point of this view; false when it is refused.
    bool performDrop (const DropOffer& offer, juce::Point<int> position);

    // Silences any pending promise (a newer drop, a click, hiding and detaching all do).
    void silencePendingPromise() noexcept { ++selectionSerial; }

    // Hides the view, silencing a pending promise and ending a hover when it was visible.
    void hideView();

    void setCornerRadius (double radius) { cornerRadius = juce::jmax (0.0, radius); }
    bool acceptsNow() const { return enabled != nullptr && enabled(); }
    juce::Component* getNativeComponent() const { return nativeComponent.getComponent(); }
    bool isNativeComponentMode() const noexcept { return nativeMode; }

    // Drops the callbacks, so that nothing reaches the owner any more.
    void clearCallbacks();

    bool hitTest (int x, int y) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // User messages of a drop that went wrong.
    static constexpr const char* oneClipAtATime = "Choose one reference clip at a time.";
    static constexpr const char* folderFailed = "Could not receive the reference. Choose an audio file instead.";
    static constexpr const char* deliveryFailed = "Could not receive this audio from the DAW. Export a short audio file and choose it again.";
    static constexpr const char* deliveryTimedOut = "The DAW did not provide an audio file. Export a short audio file and choose it again.";
    static constexpr int promiseTimeoutMilliseconds = 30000;

private:
    bool containsDropPoint (juce::Point<int> position) const;
    bool offersAcceptedFile (const DropOffer& offer);
    bool dropOperationAllowed (const DropOffer& offer, juce::Point<int> position);
    void updateHover (const juce::StringArray& files, int x, int y);
    void deliver (const juce::StringArray& paths, const juce::String& message);
    void receivePromise (FilePromiseReceiver& receiver);
    juce::Component* componentBeneath (juce::Point<int> position);
    void forward (const juce::MouseEvent& event, juce::Component* target, void (juce::Component::*handler) (const juce::MouseEvent&));

    CanAccept enabled;
    OnFiles dropped;
    OnHover hovered;
    juce::Component::SafePointer<juce::Component> nativeComponent;
    const bool nativeMode;
    double cornerRadius = 0.0;
    std::uint64_t selectionSerial = 0;
    bool forwardingMouse = false;
    juce::Component::SafePointer<juce::Component> mouseTarget;
    Schedule schedule;
    juce::File temporaryRoot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceDropView)
};

// Owns one drop view and keeps it over a target: a native component of ours, or the page
// of a web browser component. Message thread.
class WorkspaceFileDrop final
{
public:
    WorkspaceFileDrop() = default;
    ~WorkspaceFileDrop();

    // Lays the view over a component (which implements juce::FileDragAndDropTarget to say
    // which files it wants); false while the component is not on screen.
    bool attach (juce::Component& component, ReferenceDropView::CanAccept canAccept,
                 ReferenceDropView::OnFiles onFiles, ReferenceDropView::OnHover onHover);

    // Lays the view over a web browser's page; false while the page window does not exist.
    bool attachToBrowser (juce::Component& browser, ReferenceDropView::CanAccept canAccept,
                          ReferenceDropView::OnFiles onFiles, ReferenceDropView::OnHover onHover);

    // Places the view over an area of the component (or of the page), with rounded corners
    // when the radius is above 0; hides it when the policy says no or the area is empty.
    void update (juce::Rectangle<int> bounds, double cornerRadius);

    // Removes the view; a pending promise stays silent.
    void detach();

    ReferenceDropView* getView() const noexcept { return view.get(); }

private:
    std::unique_ptr<ReferenceDropView> view;
    juce::Component::SafePointer<juce::Component> browserComponent;
};
} // namespace teqo
