#pragma once

#include "utilities/RecursivePriorityMutex.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace teqo
{
// The undo and redo history of a processor's workspace: at most 64 edits, oldest first, and a
// cursor that counts the edits that can be undone. An edit carries the value before and after
// its change; the history only stores and orders them, the processor opens, closes and applies
// them. Held by the processor through a shared pointer (every processor of one ARA document
// shares the document's). Kept in memory only.
//
// Every member takes the history's own lock for its whole run; callers are on the message
// thread. `revision` may be read without it.
class WorkspaceUndoHistory
{
public:
    struct Edit
    {
        // What the edit changes, and so who applies it. Stored as these values.
        enum Kind : std::int32_t
        {
            settings = 0,     // one clip's settings; before and after are whole edit states
            visibility = 1,   // which timeline clips show: ids shown only before, only after
            globalTuning = 2, // the standalone global tuning; whole edit states
            geometry = 3,     // one clip's position or trim
            vocalLane = 4,    // the standalone vocal lane; whole edit states
            backing = 5,      // the backing track; whole edit states
        };

        std::int32_t kind = settings;
        juce::String clipId; // empty for kinds that no clip owns
        juce::String label;  // "Change clip settings", "Record clip", ...
        juce::var before;
        juce::var after;
        std::uint64_t sequence = 0; // given by record, unique within the history
    };

    static constexpr size_t maxEdits = 64;

    // Stores the edit and drops the redo branch; an edit whose before and after are alike (for
    // settings, alike in what counts), or any edit while an undo is applied, changes nothing.
    void record (Edit edit);

    // A copy of the edit the next redo (true) or undo (false) would apply, or none.
    std::optional<Edit> next (bool redo) const;

    // Moves the cursor past the edit of this sequence once it was applied; nothing when the
    // history changed since the caller read it.
    void advanced (bool redo, std::uint64_t sequence);

    // Whether any edit, the redo branch included, still refers to the clip.
    bool retains (const juce::String& clipId) const;

    // Removes the clip's settings and geometry edits (its region or source went away).
    void forgetClip (const juce::String& clipId);

    // Removes every edit (the document was restored).
    void clear();

    // Removes the oldest edit; false when there was none. For bounding what undo keeps alive.
    bool dropOldest();

    // The number of edits, and of edits that can be undone.
    size_t size() const;
    size_t cursorPosition() const;

    // Whether an undo and whether a redo has an edit to apply, read together.
    std::pair<bool, bool> available() const;

    // The value that decides whether a settings edit changed anything: the state with only the
    // page's pending voice and wizard draft kept of its presentation. Pure.
    static juce::var settingsIdentity (const juce::var& state);

    // `base` (an empty object when it is none) with each property of `after` whose JSON text
    // differs from `before`'s set to a copy of it; "workspace" and "presentation" objects merge
    // rather than replace. Nothing is removed. Changes `base` in place where it shares objects:
    // pass a fresh value or a copy. Pure.
    static juce::var patch (juce::var base, const juce::var& before, const juce::var& after);

    // Applies a settings edit to a stored processor state blob: voice, cps, the clip tuning, the
    // three host parameters and the recipe. False, leaving the blob as it was, when it is no
    // processor state.
    static bool patchStoredState (juce::MemoryBlock& state, const juce::var& before, const juce::var& after);

    // Set while an undo or redo is applied: nothing is recorded and no edit opens meanwhile.
    // Message thread.
    bool applying = false;

    // Grows with every cursor move and clear (never with a record); the page shows it.
    std::atomic<std::uint64_t> revision { 0 };

private:
    mutable RecursivePriorityMutex lock;
    std::vector<Edit> edits;
    size_t cursor = 0;
    std::uint64_t lastSequence = 0;
};
} // namespace teqo
