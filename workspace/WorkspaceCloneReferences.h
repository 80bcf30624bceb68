#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace teqo
{
// The processor's local clone references: where each consented reference recording lies, its
// checksum and consent version, and where it was cut from; plus the clone being prepared (the
// draft) and the clip it belongs to. Every member takes `lock`, which is recursive.
class WorkspaceCloneReferences
{
public:
    static constexpr int maxReferences = 128;
    static constexpr int maxPathLength = 4096;
    static constexpr int maxClipIdLength = 100;
    static constexpr const char* consentVersion = "2026-10-08";

    // The stored entry whose "reference" has the same clone identity, or void when the identity
    // is empty or nothing matches. Any thread.
    juce::var find (const juce::var& clone) const;

    // A reference selection normalised to {"start", "seconds", "duration", "name", "peaks"}, or
    // void when it is not one. Pure.
    static juce::var selectionSettings (const juce::var& selection);

    // The saved form: JSON text of {"references", "draft", "clipId"}. Any thread.
    juce::String savedForm() const;

    // Replaces the records from a saved form (an object as above, or a bare array of entries).
    // Entries that break a rule are skipped, at most maxReferences are kept, and the draft stays
    // only when it names a kept entry. Also clears the intake. Any thread.
    void restore (const juce::String& savedText);

    // Fields, guarded by `lock`.
    juce::CriticalSection lock;
    juce::Array<juce::var> references;
    juce::var draft;
    juce::String draftClipId;

    // The intake of a new reference, which a state load abandons.
    juce::var stagedReference;
    bool intakeBusy = false;
    juce::String intakeMessage;
    std::uint64_t intakeGeneration = 0;
};
} // namespace teqo
