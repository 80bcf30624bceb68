#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <utility>

namespace teqo
{
// The editor's alive flag: true from construction until the editor's destructor clears it as
// its first step, so that a posted result arriving during the destruction is already dropped.
class EditorAliveFlag
{
public:
    EditorAliveFlag() = default;
    EditorAliveFlag (const EditorAliveFlag&) = delete;
    EditorAliveFlag& operator= (const EditorAliveFlag&) = delete;

    // Clears the flag; the first statement of the editor's destructor. Message thread.
    void markClosing() noexcept { flag->store (false); }

    // The shared flag that every callback pointer copies. Any thread.
    std::shared_ptr<std::atomic<bool>> shared() const noexcept { return flag; }

private:
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>> (true);
};

// A weak reference to an editor paired with its alive flag; background results check it on the
// message thread before they touch the editor. Copies may be made, passed and destroyed on any
// thread. EditorType is a juce::Component, or an interface that a component implements, with
// `std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const`; the editor exposes this as its
// own CallbackPointer type.
template <typename EditorType>
class EditorCallbackPointer
{
public:
    EditorCallbackPointer() = default;

    // Refers to the editor, or to nothing for null. Message thread.
    explicit EditorCallbackPointer (EditorType* editor)
        : component (dynamic_cast<juce::Component*> (editor)), alive (editor != nullptr ? editor->callbackAliveFlag() : nullptr)
    {
    }

    // The editor while it is alive and not being destroyed, else null. Message thread only.
    EditorType* get() const
    {
        if (alive == nullptr || ! alive->load())
            return nullptr;
        return dynamic_cast<EditorType*> (component.get());
    }

    EditorType* operator->() const { return get(); }

    explicit operator bool() const { return get() != nullptr; }

private:
    juce::WeakReference<juce::Component> component;
    std::shared_ptr<std::atomic<bool>> alive;
};

// Posts apply(editor) to the message thread; dropped when the editor has gone meanwhile (or
// the message manager no longer exists). Any thread.
template <typename EditorType, typename Apply>
void postToEditor (EditorCallbackPointer<EditorType> target, Apply apply)
{
    juce::MessageManager::callAsync ([target = std::move (target), apply = std::move (apply)]() mutable
    {
        if (auto* editor = target.get())
            apply (*editor);
    });
}
} // namespace teqo
