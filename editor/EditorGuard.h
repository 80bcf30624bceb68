#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace teqo
{
// An editor, seen through one of its narrow interfaces, for a callback or a posted call: null
// once the editor's component is gone or its alive flag was cleared (first thing in its
// destructor). Copies may be made on any thread; get() on the message thread only.
template <typename EditorInterface>
class EditorGuard
{
public:
    explicit EditorGuard (EditorInterface& target)
        : editor (&target), component (&target.editorComponent()), alive (target.callbackAliveFlag())
    {
    }

    EditorInterface* get() const
    {
        return component != nullptr && alive != nullptr && alive->load() ? editor : nullptr;
    }

private:
    EditorInterface* editor;
    juce::Component::SafePointer<juce::Component> component;
    std::shared_ptr<std::atomic<bool>> alive;
};
} // namespace teqo
