#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// A text that one thread replaces while others read it (a file path written by a job or host
// thread and read on the message thread): it is only ever replaced or copied whole, under a
// short lock of its own. Any thread but the audio thread.
class SharedText
{
public:
    SharedText() = default;
    SharedText (const SharedText&) = delete;
    SharedText& operator= (const SharedText&) = delete;

    SharedText& operator= (const juce::String& newText)
    {
        set (newText);
        return *this;
    }

    void set (const juce::String& newText)
    {
        auto replaced = newText;

        {
            const juce::SpinLock::ScopedLockType hold (lock);
            std::swap (text, replaced);
        }
        // The old text is released here, outside the lock.
    }

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        return text;
    }

    operator juce::String() const { return get(); }

    void clear() { set ({}); }
    bool isEmpty() const { return get().isEmpty(); }
    bool isNotEmpty() const { return get().isNotEmpty(); }
    bool operator== (const juce::String& other) const { return get() == other; }

private:
    mutable juce::SpinLock lock;
    juce::String text;
};
} // namespace teqo
