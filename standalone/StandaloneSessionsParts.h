#pragma once

// The session controller's worker thread and busy overlay, shared by its source files.

#include "standalone/StandaloneSessions.h"

namespace teqo
{
// One save or open: the archive work on a thread of its own, at low priority, reading only its
// own fields. Destroying it asks the thread to stop and waits for it, without a time limit.
class StandaloneSessions::Impl::Worker final : public juce::Thread
{
public:
    Worker (bool saveToFile, const juce::File& sessionFile, const juce::File& media, const juce::Identifier& type,
            juce::MemoryBlock stateToSave);
    ~Worker() override;

    void run() override;

    const bool save;
    const juce::File file;
    const juce::File mediaFolder;
    const juce::Identifier stateType;
    const juce::MemoryBlock state;
    StandaloneSessionFile::Loaded loaded;
    juce::Result result = juce::Result::ok();

    // Moved out and posted to the message thread when the work ends.
    std::function<void()> done;

    static constexpr const char* threadName = "TEQO session file";
};

// Covers the main window while an operation runs or an opened session waits for its backing
// track: it takes every click and key. Over a native child window (the workspace's web view)
// only another native window lies above, so while the window is on screen it is a temporary
// desktop window attached to it; otherwise a child of the window.
class StandaloneSessions::Impl::Blocker final : public juce::Component
{
public:
    explicit Blocker (const juce::String& text);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress&) override { return true; }
    void parentSizeChanged() override;

    // Covers `window`: attached to its native window while it is on screen, else its child.
    void cover (juce::DocumentWindow& programWindow);

    const juce::String message;

private:
    void* attachedTo = nullptr;
};
} // namespace teqo
